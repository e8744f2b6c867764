test_that("the worked example gives the documented curve for both separations", {
  x <- c(0, 0.125, 1, 0.0625, 0.5, 2)
  want <- c(0, (log(6.5) + log(7.5) + log(7)) / 3)
  for (sep in c("last_coordinate", "max_norm")) {
    d <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, max_references = 10,
                             min_neighbours = 1, theiler_window = 1, boxes = 3, separation = sep)
    expect_equal(d$divergence, want, tolerance = 1e-12)
  }
  two <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, max_references = 2,
                             min_neighbours = 1, theiler_window = 1)
  expect_equal(two$divergence, c(0, (log(6.5) + log(7.5)) / 2), tolerance = 1e-12)
  none <- lyapunov_divergence(x, dimension = 1, radius = 0.25, time_steps = 1, min_neighbours = 3,
                              theiler_window = 1)
  expect_equal(none$divergence, c(0, 0))
  expect_true(is.na(none$estimate$value))
})

test_that("the divergence curve matches a brute force on random data", {
  set.seed(41)
  x <- round(runif(120) * 16) / 16
  for (case in list(list(m = 2, lag = 1, r = 0.2, T = 5, ref = 50, nb = 1, w = 0),
                    list(m = 3, lag = 2, r = 0.3, T = 3, ref = 7, nb = 2, w = 4))) {
    ps <- embed_plain(x, case$m, case$lag)
    for (how in c("last", "max")) {
      d <- lyapunov_divergence(x, dimension = case$m, delay = case$lag, radius = case$r,
                               time_steps = case$T, max_references = case$ref,
                               min_neighbours = case$nb, theiler_window = case$w,
                               separation = if (how == "last") "last_coordinate" else "max_norm")
      want <- brute_divergence(ps, x, case$lag, case$r, case$T, case$ref, case$nb, case$w, how)
      expect_equal(d$divergence, want, tolerance = 1e-10, info = paste(deparse(case), how))
    }
  }
})

test_that("a phase-space matrix uses the max-norm separation; an embedding keeps its series", {
  x <- henon_map(800)[, "x"]
  a <- lyapunov_divergence(unclass(delay_embed(x, 2))[, 1:2], radius = 0.05, time_steps = 5, theiler_window = 1)
  b <- lyapunov_divergence(x, dimension = 2, radius = 0.05, time_steps = 5,
                           theiler_window = 1, separation = "max_norm")
  expect_equal(a$separation, "max_norm")
  expect_identical(a$divergence, b$divergence)
  e <- lyapunov_divergence(delay_embed(x, 2, 3), radius = 0.05, time_steps = 5, theiler_window = 1,
                           separation = "last_coordinate")
  s <- lyapunov_divergence(x, dimension = 2, delay = 3, radius = 0.05, time_steps = 5, theiler_window = 1)
  expect_identical(e$divergence, s$divergence)
})

test_that("the Lorenz flow: about 0.906 per time unit from the x series", {
  l <- lorenz_system(20000)[, "x"]
  expect_equal(chaosbox:::sampling_step(l), 0.01)
  for (r in c(0.5, 0.2)) {
    d <- lyapunov_divergence(l, dimension = 5, delay = 10, radius = r, time_steps = 300,
                             theiler_window = 100)
    expect_equal(d$estimate$unit, "per time unit")
    # Published 0.906; the Kantz curve of 20,000 samples gives 0.95-1.05.
    expect_gt(coef(d), 0.85, label = r)
    expect_lt(coef(d), 1.1, label = r)
    expect_gt(d$estimate$region[1], 10)  # after the alignment transient
  }
  per_step <- lyapunov_divergence(as.vector(l), dimension = 5, delay = 10, radius = 0.5,
                                  time_steps = 300, theiler_window = 100)
  expect_equal(per_step$estimate$unit, "per step")
  expect_equal(unname(coef(per_step)), unname(coef(d)) * 0.01, tolerance = 0.2)
})

test_that("the logistic map at r = 4 has exponent ln 2 per step", {
  # Exact value ln 2 = 0.693; tolerance 10% for 6,000 samples and radius 0.002.
  x <- numeric(6000); x[1] <- 0.3
  for (t in 2:6000) x[t] <- 4 * x[t - 1] * (1 - x[t - 1])
  d <- lyapunov_divergence(x, dimension = 1, radius = 0.002, time_steps = 12, theiler_window = 1)
  expect_equal(unname(coef(d)), log(2), tolerance = 0.1)
})

test_that("the maximal Lyapunov exponent of the Henon map is near 0.42", {
  # Published 0.419 per iteration; tolerance 0.04 for 6,000 samples.
  x <- henon_map(6000)[, "x"]
  d <- lyapunov_divergence(x, dimension = 2, radius = 0.01, time_steps = 15, theiler_window = 1)
  expect_gt(d$estimate$value, 0.38)
  expect_lt(d$estimate$value, 0.46)
  expect_equal(d$estimate$unit, "per step")
  ci <- confint(d)
  expect_true(ci[1] < coef(d) && coef(d) < ci[2])
  chosen <- estimate(d, region = c(1, 6))
  expect_equal(range(chosen$steps[chosen$estimate$points]), c(1, 6))
})

test_that("print and plot work on divergence curves", {
  d <- lyapunov_divergence(henon_map(600)[, "x"], dimension = 2, radius = 0.05, time_steps = 15, theiler_window = 1)
  out <- capture.output(res <- withVisible(print(d)))
  expect_false(res$visible)
  expect_true(any(grepl("Lyapunov", out)))
  pdf(NULL)
  on.exit(dev.off())
  plot(d)
  expect_named(as.data.frame(d), c("step", "time", "divergence", "in_region", "radius"))
  # An all -Inf curve (every neighbour at distance 0) prints and plots.
  flat <- d
  flat$divergence[] <- -Inf
  flat$curves[] <- -Inf
  flat <- estimate(flat)
  expect_output(print(flat), "NA")
  plot(flat)
})

test_that("on every thread count the curve is the routines' own, bit for bit", {
  x <- tied_series(1500, 304)
  for (case in list(list(m = 3, lag = 2, r = 0.7, refs = 2000, nb = 3, w = 0),
                    list(m = 2, lag = 5, r = 0.4, refs = 300, nb = 1, w = 20))) {
    ps <- embed_plain(x, case$m, case$lag)
    args <- list(as.integer(case$lag), nrow(ps), as.integer(case$m), case$r, divergence = double(16),
                 15L, as.integer(case$refs), as.integer(case$nb), 6L, as.integer(case$w))
    last <- do.call(.C, c(list(chaosbox:::C_maxLyapunov, x, as.double(ps)), args))$divergence
    maxn <- do.call(.C, c(list(chaosbox:::C_maxLyapunovFromTakens, as.double(ps)), args[-1]))$divergence
    for (threads in thread_counts) {
      info <- sprintf("m=%d threads=%d", case$m, threads)
      for (sep in c("last_coordinate", "max_norm")) {
        d <- lyapunov_divergence(x, dimension = case$m, delay = case$lag, radius = case$r,
                                 time_steps = 15, max_references = case$refs,
                                 min_neighbours = case$nb, theiler_window = case$w, boxes = 6,
                                 separation = sep, threads = threads)
        expect_identical(d$divergence, if (sep == "max_norm") maxn else last, info = paste(info, sep))
      }
    }
  }
})

test_that("automatic estimates hold on maps, flows, noise and real data", {
  logistic <- numeric(6000); logistic[1] <- 0.3
  for (t in 2:6000) logistic[t] <- 4 * logistic[t - 1] * (1 - logistic[t - 1])
  set.seed(7)
  ar1 <- arima.sim(list(ar = 0.5), 4000)
  # value: the published exponent and its tolerance (relative), or NA with the
  # verdict. Logistic r = 4: ln 2 exactly, 5%. Henon: 0.419 per step (Sprott),
  # 10%. Lorenz x at dt = 0.01: 0.906 per time unit (Sprott), 15% for 20,000
  # samples and a 9-sample embedding window.
  cases <- list(
    list(name = "logistic", x = logistic, m = 1, d = 1, w = NULL, value = log(2), tol = 0.05),
    list(name = "henon", x = henon_map(6000)[, "x"], m = 2, d = 1, w = NULL, value = 0.419, tol = 0.1),
    list(name = "lorenz", x = lorenz_system(20000)[, "x"], m = 4, d = 3, w = 3, value = 0.906, tol = 0.15),
    list(name = "ar1", x = ar1, m = 3, d = 1, w = NULL, value = NA, verdict = "saturates early"),
    list(name = "sunspot.year", x = sunspot.year, m = 3, d = 1, w = NULL, value = NA, verdict = "saturates early"),
    list(name = "lynx", x = log10(lynx), m = 3, d = 1, w = NULL, value = NA, verdict = "saturates early"),
    # Repeated vectors: the radius stays above rounding noise (no error).
    list(name = "sine", x = ts(sin(2 * pi * (1:3000) / 50), deltat = 0.02), m = 3, d = 12, w = NULL,
         value = NA, verdict = "saturates early"))
  for (cs in cases) {
    r <- lyapunov_divergence(cs$x, dimension = cs$m, delay = cs$d, theiler_window = cs$w)
    est <- r$estimate
    expect_length(r$radii, 3)
    expect_true(all(is.finite(r$radii) & r$radii > 0), label = cs$name)
    expect_false(est$verdict == "no neighbours", label = cs$name)
    if (is.na(cs$value)) {
      expect_true(is.na(coef(r)), label = cs$name)
      expect_equal(est$verdict, cs$verdict, label = cs$name)
      expect_true(nzchar(est$note), label = cs$name)
    } else {
      expect_equal(unname(coef(r)), cs$value, tolerance = cs$tol, label = cs$name)
      expect_equal(est$verdict, "consistent across radii", label = cs$name)
      # Never the plateau: the region ends before the curve has risen by 90%.
      y <- r$divergence
      expect_lt(y[est$points[length(est$points)]], 0.9 * max(y), label = cs$name)
      # The interval covers the slope of every radius, not only the fit's residuals.
      ci <- confint(r)
      expect_true(all(est$fits$slope >= ci[1] & est$fits$slope <= ci[2]), label = cs$name)
    }
  }
})

test_that("a flow followed for too few steps is refused with the reason", {
  l <- lorenz_system(20000)[, "x"]
  for (steps in c(20, 60)) for (r in c(0.5, 2)) {
    d <- lyapunov_divergence(l, dimension = 4, delay = 3, theiler_window = 3, radius = r, time_steps = steps)
    expect_true(is.na(coef(d)), label = paste(steps, r))
    expect_equal(d$estimate$verdict, "too few steps")
    expect_match(d$estimate$note, "time_steps")
  }
  # A radius whose curve saturates before a linear region is left out, and named.
  fam <- lyapunov_divergence(l, dimension = 4, delay = 3, theiler_window = 3, radius = c(0.5, 1, 2))
  expect_false(fam$estimate$fits$used[3])
  expect_match(fam$estimate$note, "left out: radius 2")
  two <- lyapunov_divergence(l, dimension = 4, delay = 3, theiler_window = 3, radius = c(1, 2))
  expect_equal(two$estimate$verdict, "one radius left")
  expect_true(is.na(coef(two)))
  # The default follows eight autocorrelation times past the embedding window.
  d <- lyapunov_divergence(l[1:5000], dimension = 4, delay = 3, theiler_window = 3)
  expect_gt(length(d$steps), 200)
  # From 5,000 samples: within the tolerance, or refused with a reason.
  expect_true(if (is.na(coef(d))) nzchar(d$estimate$note) else abs(coef(d) / 0.01 - 0.906) < 0.15 * 0.906)
})

test_that("radii that disagree give NA; the time axis is the exponent's", {
  x <- henon_map(3000)[, "x"]
  d <- lyapunov_divergence(x, dimension = 2, radius = c(0.005, 0.01, 0.02), time_steps = 15, theiler_window = 1)
  expect_equal(d$radii, c(0.005, 0.01, 0.02))
  expect_equal(dim(d$curves), c(16L, 3L))
  expect_identical(d$divergence, d$curves[, 1])
  tight <- estimate(d, tolerance = 1e-4)
  expect_true(is.na(coef(tight)))
  expect_equal(tight$estimate$verdict, "radii disagree")
  expect_match(tight$estimate$note, "disagree")
  lz <- lyapunov_divergence(lorenz_system(3000), radius = 1, time_steps = 30, theiler_window = 10)
  df <- as.data.frame(lz)
  expect_equal(df$time, df$step * 0.01)
  pdf(NULL)
  on.exit(dev.off())
  plot(d)
  plot(lz)
  expect_error(lyapunov_divergence(x, dimension = 2, radius = c(0.01, -1)), "radius")
  expect_error(lyapunov_divergence(x, dimension = 2, radius = c(0.01, 0.01)), "radius")
})
