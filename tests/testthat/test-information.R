test_that("information_dimension matches a k-th neighbour brute force, with and without the cap", {
  set.seed(31)
  ps <- matrix(round(runif(240, -1, 1) * 8) / 8, 80, 3)  # ties on a coarse grid
  for (case in list(list(masses = c(0, 0.05, 0.2, 0.6), w = 0, cap = 1000, refs = 80),
                    list(masses = c(0.1, 0.3), w = 4, cap = 1000, refs = 30),
                    list(masses = c(0.2, 0.5), w = 2, cap = 3, refs = 50))) {
    inf <- information_dimension(ps, masses = case$masses, max_references = case$refs,
                                 theiler_window = case$w, max_neighbours = case$cap,
                                 initial_radius = 0.01, radius_factor = 1.5)
    want <- vapply(case$masses, function(p) brute_d1(ps, p, case$refs, case$w, case$cap), numeric(1))
    expect_equal(as.vector(inf$mean_log_radius), want, tolerance = 1e-12, info = deparse(case))
  }
})

test_that("the worked example of eight points gives the documented means", {
  v <- c(0, 0.25, 0.5, 1, 2, 4, 8, 16)
  a <- information_dimension(matrix(v), masses = 0.3, max_references = 2, theiler_window = 0,
                             initial_radius = 0.1, radius_factor = 2)
  expect_equal(as.vector(a$mean_log_radius), (log10(1) + log10(0.75)) / 2, tolerance = 1e-12)
  # The package's window 2 (|i - j| >= 2) is the routine's |i - j| > 1.
  b <- information_dimension(matrix(v), masses = 0.3, max_references = 2, theiler_window = 2,
                             initial_radius = 0.1, radius_factor = 2)
  expect_equal(as.vector(b$mean_log_radius), (log10(1) + log10(1.75)) / 2, tolerance = 1e-12)
})

test_that("on every thread count, with or without a progress bar, the values are the routine's", {
  x <- tied_series(900, 303, step = 1 / 200)  # ties: zero distances (log -Inf) at m = 2
  masses <- c(0, 0.001, 0.01, 0.05, 0.3)
  for (case in list(list(m = 2, w = 1, refs = 900, cap = 100), list(m = 3, w = 6, refs = 250, cap = 7))) {
    ps <- embed_plain(x, case$m, 1)
    rw <- as.integer(max(case$w - 1, 0))
    want <- .C(chaosbox:::C_informationDimension, as.double(ps), nrow(ps), as.integer(case$m), masses, 5L,
               0.05, 1.5, 9L, integer(82), as.integer(min(case$refs, nrow(ps))), rw, as.integer(case$cap),
               out = double(5))$out
    for (threads in thread_counts) {
      d <- information_dimension(ps, masses = masses, max_references = min(case$refs, nrow(ps)),
                                 theiler_window = case$w, max_neighbours = case$cap,
                                 initial_radius = 0.05, radius_factor = 1.5, boxes = 9,
                                 threads = threads)
      expect_identical(as.vector(d$mean_log_radius), want, info = sprintf("m=%d threads=%d", case$m, threads))
    }
  }
  shown <- progress_reports(loud <- information_dimension(ps, masses = masses, max_references = 250,
                                                          theiler_window = 6, max_neighbours = 7,
                                                          initial_radius = 0.05, radius_factor = 1.5,
                                                          boxes = 9))
  expect_identical(as.vector(loud$mean_log_radius), want)
  expect_gt(shown$reports, 0)
  expect_identical(shown$stdout, character(0))
})

test_that("the Henon map's information dimension is near 1.23 and does not depend on the radius schedule", {
  ps <- delay_embed(henon_map(8000)[, "x"], 2)
  masses <- 10^seq(-3, -1.5, length.out = 6)
  a <- information_dimension(ps, masses = masses, max_references = 1000, theiler_window = 1)
  b <- information_dimension(ps, masses = masses, max_references = 1000, theiler_window = 1,
                             initial_radius = 0.3, radius_factor = 3)
  expect_equal(a$mean_log_radius, b$mean_log_radius, tolerance = 1e-10)
  expect_gt(a$estimate$value, 1.12)
  expect_lt(a$estimate$value, 1.35)
  plain <- estimate(a, bias_correction = FALSE)
  expect_false(isTRUE(all.equal(plain$estimate$value, a$estimate$value)))
  chosen <- estimate(a, region = c(0.002, 0.02))
  expect_true(all(a$masses[chosen$estimate$points] >= 0.002))
})

test_that("print and plot work on information-dimension data", {
  inf <- information_dimension(delay_embed(henon_map(600)[, "x"], 2), masses = c(0.01, 0.05, 0.1),
                               max_references = 100, theiler_window = 1)
  out <- capture.output(res <- withVisible(print(inf)))
  expect_false(res$visible)
  expect_true(any(grepl("information dimension", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(inf)
})

test_that("the k and candidate count reported are those the routine used under the cap", {
  ps <- matrix(runif(3000), 1000, 3)
  # N = 1000, routine window 5 (package window 6), mass 0.5, cap 10: N' = 989,
  # uncapped k = 495, N'' = trunc(989 * 10 / 495) = 19, k = 10.
  inf <- information_dimension(ps, masses = c(0.001, 0.5), theiler_window = 6, max_neighbours = 10,
                               max_references = 50)
  expect_equal(inf$neighbours, c(1, 10))
  expect_equal(inf$candidates, c(989, 19))
  want <- (digamma(c(1, 10)) - log(c(989, 19))) / log(10)
  expect_equal(chaosbox:::log10_mass(inf), want)
})

test_that("a series needs a dimension; over several dimensions the Henon D1 saturates near 1.24", {
  x <- henon_map(4000)[, "x"]
  expect_error(information_dimension(x), "pass `dimensions`")
  # The old name still works, with a deprecation warning, and gives the same numbers.
  expect_warning(old <- information_dimension(x[1:800], dimension = 1:2, theiler_window = 2,
                                               max_references = 100), "`dimension` is deprecated")
  expect_identical(old$mean_log_radius, information_dimension(x[1:800], dimensions = 1:2, theiler_window = 2,
                                                              max_references = 100)$mean_log_radius)
  expect_error(suppressWarnings(information_dimension(x, dimension = 1:2, dimensions = 1:2)), "`dimension`")
  expect_error(information_dimension(delay_embed(x, 2), dimensions = 1:2), "`dimensions`")
  inf <- information_dimension(x, dimensions = 1:4, max_references = 500, theiler_window = 2)
  expect_true(inf$estimate$saturated)
  expect_gt(coef(inf), 1.15)
  expect_lt(coef(inf), 1.33)
  expect_equal(dim(inf$mean_log_radius), c(4, 9))
  df <- as.data.frame(inf)
  expect_equal(nrow(df), 36)
  # A vector of identical points: every mean is -Inf; print and plot still work.
  same <- information_dimension(matrix(c(rep(0, 50), 1:50)), masses = c(0.01, 0.02), theiler_window = 1,
                                max_neighbours = 3)
  capture.output(print(same))
  pdf(NULL)
  on.exit(dev.off())
  plot(same)
})

test_that("information_dimension leaves the caller's random stream alone and shares the saturation rule", {
  x <- henon_map(3000)[, "x"]
  set.seed(5)
  before <- .Random.seed
  i3 <- information_dimension(x, dimensions = 1:3, theiler_window = 1, threads = 2)
  expect_identical(.Random.seed, before)
  # Three dimensions cannot show saturation: refused.
  expect_true(i3$estimate$verdict %in% c("needs more dimensions", "not saturated"))
  expect_true(is.na(coef(i3)))
  i5 <- information_dimension(x, dimensions = 1:4, theiler_window = 1, threads = 2)
  expect_identical(i5$estimate$verdict, "saturated")
  # Grassberger & Procaccia (1983) give D1 = 1.26 for the Henon map; 3,000 points 1.17-1.32.
  expect_gt(coef(i5), 1.17)
  expect_lt(coef(i5), 1.32)
  expect_output(print(i5), "information dimension: saturated, ")
  set.seed(2)
  p <- information_dimension(rpois(2000, 3), dimensions = 1:4, theiler_window = 1, threads = 2)
  expect_false(is.null(p$estimate$warning))
  expect_false(isTRUE(coef(p) < 0.5))
})

test_that("Lorenz D1 stays near 2.06 or is refused: masses at the attractor's size and short references", {
  # Grassberger & Procaccia (1983): D2 = 2.05 +- 0.01, and D1 is close to D2
  # for the Lorenz attractor; 5,000 points at dt = 0.01 allow 1.9-2.2. Over
  # dimensions 1-16 with delay 10 the largest masses reach the attractor's
  # size at m = 16, where the slope bends up (it used to give a "saturated" 2.29).
  set.seed(1)
  x <- lorenz_system(5000, dt = 0.01)[, "x"]
  inf <- information_dimension(x, dimensions = 1:16, delay = 10, max_references = 1000)
  expect_identical(inf$estimate$verdict, "saturated")
  expect_gte(coef(inf), 1.9)
  expect_lte(coef(inf), 2.2)
  top <- inf$mean_log_radius[16, inf$estimate$points]
  expect_true(all(top <= log10(0.5 * inf$size)))
  # The references are the first vectors in time: 300 of them are ten Theiler
  # windows, too short a stretch of a flow (it gave a "saturated" 2.5).
  short <- estimate(inf)
  short$reference_count <- 300L
  short <- estimate(short)
  expect_true(is.na(coef(short)))
  expect_identical(short$estimate$verdict, "too few references")
  expect_match(short$estimate$note, "max_references")
  # With no mass left below the attractor's size: no region, and a reason.
  none <- estimate(inf, max_radius = 0.01)
  expect_identical(none$estimate$verdict, "no scaling region")
  expect_match(none$estimate$note, "standard deviations")
  expect_error(estimate(inf, max_radius = 0), "`max_radius`")
  # Delay 1 (0.01 time units): the slopes creep from 1.6 to 1.96 over m = 2-10
  # and were called saturated; the converged run must now cover the Theiler window.
  creep <- information_dimension(x, dimensions = 1:10, delay = 1, max_references = 1000)
  expect_identical(creep$estimate$beyond, as.integer(creep$theiler_window))
  expect_true(is.na(coef(creep)))
  expect_false(creep$estimate$verdict %in% c("saturated", "not tested"))
})

test_that("D1 of power-law noise is refused with the advice of a surrogate test", {
  # As for D2 (Osborne & Provenzale 1989): the slopes of 1 / f^alpha noise
  # look finite, and only linear surrogates tell it from an attractor.
  set.seed(8)
  powerlaw <- function(n, alpha) {
    f <- seq_len(n %/% 2)
    z <- complex(modulus = c(0, f^(-alpha / 2)), argument = c(0, stats::runif(length(f), 0, 2 * pi)))
    Re(stats::fft(c(z, Conj(rev(z[-1]))[seq_len(n - length(z))]), inverse = TRUE)) / n
  }
  for (alpha in c(1.5, 2)) {
    d <- information_dimension(powerlaw(4000, alpha), dimensions = 1:6)
    info <- sprintf("alpha %s: %s", alpha, d$estimate$verdict)
    expect_true(is.na(coef(d)), info = info)
    expect_false(d$estimate$verdict %in% c("saturated", "needs more dimensions"), info = info)
    expect_match(d$estimate$note, "surrogate_test", info = info)
    expect_true(d$estimate$saturation$advice$surrogates, info = info)
  }
  # Chaotic data keep their own advice.
  h <- information_dimension(henon_map(3000)[, "x"], dimensions = 1:3)
  expect_false(grepl("surrogate", h$estimate$note))
})
