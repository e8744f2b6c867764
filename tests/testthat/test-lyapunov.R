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
  # Published 0.906 (Sprott); the target tolerance is 0.15 per time unit.
  d <- lyapunov_divergence(l, dimension = 5, delay = 10, theiler_window = 100)
  expect_equal(d$estimate$unit, "per time unit")
  expect_identical(d$estimate$verdict, "consistent across radii")
  expect_lt(abs(coef(d) - 0.906), 0.15)
  expect_gt(d$estimate$region[1], 10)  # after the alignment transient
  # The orbit's period (about 0.77 time units) is found, and the region spans
  # whole periods of it.
  expect_gt(d$estimate$period, 65)
  expect_lt(d$estimate$period, 85)
  expect_equal(diff(d$estimate$region) %% d$estimate$period, 0)
  # One radius: the value stands, but agreement across radii was not checked.
  for (r in c(0.5, 0.2)) {
    one <- lyapunov_divergence(l, dimension = 5, delay = 10, radius = r, time_steps = 300,
                               theiler_window = 100)
    expect_identical(one$estimate$verdict, "one radius (agreement not checked)")
    expect_match(one$estimate$note, "was not checked")
    expect_gt(coef(one), 0.85, label = r)
    expect_lt(coef(one), 1.2, label = r)
  }
  per_step <- lyapunov_divergence(as.vector(l), dimension = 5, delay = 10, radius = 0.5,
                                  time_steps = 300, theiler_window = 100)
  expect_equal(per_step$estimate$unit, "per step")
  expect_equal(unname(coef(per_step)), unname(coef(one)) * 0.01, tolerance = 0.2)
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
    list(name = "lorenz", x = lorenz_system(20000)[, "x"], m = 5, d = 10, w = NULL, value = 0.906, tol = 0.15),
    list(name = "ar1", x = ar1, m = 3, d = 1, w = NULL, value = NA, verdict = "saturates early"),
    list(name = "sunspot.year", x = sunspot.year, m = 3, d = 1, w = NULL, value = NA,
         verdict = c("saturates early", "regions disjoint", "radii disagree", "depends on the radius",
                     "too few orbits", "embedding too low")),
    list(name = "lynx", x = log10(lynx), m = 3, d = 1, w = NULL, value = NA,
         verdict = c("saturates early", "regions disjoint", "radii disagree", "depends on the radius",
                     "too few orbits", "embedding too low")),
    # Repeated vectors: the radius stays above rounding noise (no error); the
    # neighbours on the cycle drift apart by less than a factor e.
    list(name = "sine", x = ts(sin(2 * pi * (1:3000) / 50), deltat = 0.02), m = 3, d = 12, w = NULL,
         value = NA, verdict = c("saturates early", "no exponential divergence")))
  for (cs in cases) {
    r <- lyapunov_divergence(cs$x, dimension = cs$m, delay = cs$d, theiler_window = cs$w)
    est <- r$estimate
    expect_length(r$radii, 3)
    expect_true(all(is.finite(r$radii) & r$radii > 0), label = cs$name)
    expect_false(est$verdict == "no neighbours", label = cs$name)
    if (is.na(cs$value)) {
      expect_true(is.na(coef(r)), label = cs$name)
      expect_true(est$verdict %in% cs$verdict, label = paste(cs$name, est$verdict))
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
  fam <- lyapunov_divergence(l, dimension = 4, delay = 3, theiler_window = 3, radius = c(0.25, 0.5, 6),
                             time_steps = 200)
  expect_false(fam$estimate$fits$used[3])
  expect_match(fam$estimate$note, "left out: radius 6")
  two <- lyapunov_divergence(l, dimension = 4, delay = 3, theiler_window = 3, radius = c(0.5, 6),
                             time_steps = 200)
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
  # These slopes also fall with the radius: the stricter flag comes first.
  expect_true(tight$estimate$verdict %in% c("radii disagree", "depends on the radius"))
  expect_match(tight$estimate$note, "disagree|radius")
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

test_that("no confident exponent far from the truth: bias is checked, not only agreement", {
  # Published exponents and the tolerances asked of a confident value: Henon
  # 0.419 +- 0.06 per step, Ikeda (u = 0.9) 0.508 +- 0.06 per step, Lorenz
  # 0.906 +- 0.15 and Rossler (0.2, 0.2, 5.7) 0.0714 +- 0.02 per time unit
  # (Sprott 2003; Wolf et al. 1985).
  old <- options(chaosbox.threads = 2)
  on.exit(options(old))
  h <- henon_map(3000)[, "x"]
  ik <- ikeda_series(3000)
  lz <- lorenz_system(20000)[, "x"]
  ro <- rossler_series(10000, dt = 0.1)
  cells <- list(
    list(x = h, m = 2:4, d = 1, truth = 0.419, tol = 0.06, number = 2),
    list(x = ik, m = 2:5, d = 1, truth = 0.508, tol = 0.06),
    list(x = lz, m = 4:5, d = 10, truth = 0.906, tol = 0.15, number = 5),
    list(x = ro, m = 3:4, d = 15, truth = 0.0714, tol = 0.02, number = 3))
  for (cell in cells) for (m in cell$m) {
    r <- lyapunov_divergence(cell$x, dimension = m, delay = cell$d)
    est <- r$estimate
    info <- sprintf("m = %d: %s %s", m, est$verdict, format(est$value))
    if (identical(est$verdict, "consistent across radii")) {
      expect_lt(abs(est$value - cell$truth), cell$tol, label = info)
    } else {
      expect_true(is.na(est$value) || grepl("not checked", est$verdict), info = info)
      expect_true(nzchar(est$note), info = info)
    }
    # The defaults give a number on Henon, Lorenz and Rossler.
    if (identical(m, cell$number)) expect_identical(est$verdict, "consistent across radii", info = info)
  }
  # Ikeda from 20,000 samples at m = 4, where it unfolds: a number.
  i4 <- lyapunov_divergence(ikeda_series(20000), dimension = 4)
  expect_identical(i4$estimate$verdict, "consistent across radii")
  expect_lt(abs(coef(i4) - 0.508), 0.06)
  # Ikeda at m = 2 and 3: false nearest neighbours find the embedding too low
  # (it unfolds at 4), and say so.
  for (m in 2:3) {
    r <- lyapunov_divergence(ik, dimension = m)
    expect_identical(r$estimate$verdict, "embedding too low")
    expect_match(r$estimate$note, "false nearest neighbours")
  }
  # Short records of an oscillating flow: consistent but biased slopes (0.047
  # for Rossler from 68 orbits, 1.4-1.5 for Lorenz from 65) are refused.
  short <- lyapunov_divergence(rossler_series(8000, dt = 0.05), dimension = 3, delay = 30)
  expect_identical(short$estimate$verdict, "too few orbits")
  expect_match(short$estimate$note, "100")
  expect_true(is.na(coef(short)))
  # Rossler: the default steps reach the linear part of the slow divergence.
  r <- lyapunov_divergence(ro, dimension = 3, delay = 15)
  expect_gte(length(r$steps) - 1, 12 * 50)
})

test_that("a radius chosen alone, a slope that drifts with the radius and the interval are reported", {
  h <- henon_map(3000)[, "x"]
  # One radius: agreement was not checked, and the note says so.
  for (f in c(0.005, 0.02, 0.05)) {
    r <- lyapunov_divergence(h, dimension = 2, radius = f * diff(range(h)), time_steps = 20)
    expect_identical(r$estimate$verdict, "one radius (agreement not checked)")
    expect_match(r$estimate$note, "was not checked")
  }
  # Slopes falling steadily with the radius over radii chosen by hand (the
  # large ones of the Ikeda map) are flagged, whether or not they agree
  # within the tolerance.
  d <- lyapunov_divergence(ikeda_series(3000), dimension = 4, radius = c(0.03, 0.06, 0.12), time_steps = 20)
  expect_identical(d$estimate$verdict, "depends on the radius")
  expect_match(d$estimate$note, "Kantz 1994")
  expect_true(is.na(coef(d)))
  # Straight curves whose slopes fall by 12% across the radii agree within the
  # 20% band, and are flagged all the same; a 4% drift is only noted.
  steps <- 0:20
  curves_of <- function(s) sapply(s, function(k) pmin(k * steps, k * 12) + 0.01 * sin(steps))
  fake <- function(s) structure(list(steps = steps, curves = curves_of(s), divergence = curves_of(s)[, 1],
                                     radii = c(0.01, 0.02, 0.04), correlation_time = 1L, embedding_window = 0L,
                                     period = NA_integer_, vectors = 1000L),
                                class = "chaosbox_divergence")
  drift <- estimate(fake(c(0.5, 0.47, 0.44)))$estimate
  expect_identical(drift$verdict, "depends on the radius")
  expect_lt(drift$radius_drift, -0.1)
  small <- estimate(fake(c(0.5, 0.49, 0.48)))$estimate
  expect_identical(small$verdict, "consistent across radii")
  expect_match(small$note, "monotonically")
  # The default family moves down while the slope falls with the radius.
  ro <- rossler_series(10000, dt = 0.1)
  dr <- lyapunov_divergence(ro, dimension = 3, delay = 15)
  start <- dr$radius_search$smallest[1]
  expect_lt(dr$radii[1], start)
  expect_match(dr$estimate$note, "radii lowered")
  # The interval spans the radii and the parts of the region.
  ci <- confint(dr)
  v <- dr$estimate$variants
  expect_true(all(v$slope >= ci[1] & v$slope <= ci[2]))
  expect_setequal(unique(v$part), c("whole", "first", "last"))
  # A limit cycle: the neighbours drift apart by less than half a nat.
  s <- lyapunov_divergence(ts(sin(2 * pi * (1:3000) / 50), deltat = 0.02), dimension = 3, delay = 12)
  expect_true(is.na(coef(s)))
})

test_that("the period of an oscillation is found, and maps and noise have none", {
  set.seed(3)
  expect_equal(chaosbox:::oscillation_period(sin(2 * pi * (1:2000) / 50)), 50)
  expect_equal(chaosbox:::oscillation_period(rossler_series(3000, dt = 0.1)), 59, tolerance = 0.05)
  expect_true(is.na(chaosbox:::oscillation_period(rnorm(3000))))
  expect_true(is.na(chaosbox:::oscillation_period(henon_map(3000)[, "x"])))
  expect_true(is.na(chaosbox:::oscillation_period(cumsum(rnorm(3000)))))
  expect_true(is.na(chaosbox:::oscillation_period(rep(1, 100))))
})

test_that("radii chosen at 0.5, 2 and 5% of the span give no confident exponent far from the truth", {
  # One radius is never confident; the family of the three is, only within
  # the published tolerance (Henon 0.419 +- 0.06 per step, Lorenz 0.906 +-
  # 0.15 per time unit).
  old <- options(chaosbox.threads = 2)
  on.exit(options(old))
  cases <- list(list(x = henon_map(3000)[, "x"], m = 2:4, d = 1, truth = 0.419, tol = 0.06, steps = 20),
                list(x = lorenz_system(20000)[, "x"], m = 4:5, d = 10, truth = 0.906, tol = 0.15, steps = NULL))
  for (cs in cases) for (m in cs$m) for (rr in list(0.005, 0.02, 0.05, c(0.005, 0.02, 0.05))) {
    r <- lyapunov_divergence(cs$x, dimension = m, delay = cs$d, radius = rr * diff(range(cs$x)),
                             time_steps = cs$steps)
    v <- r$estimate$verdict
    info <- sprintf("m = %d, radius %s: %s %s", m, paste(rr, collapse = "/"), v, format(r$estimate$value))
    if (length(rr) == 1) expect_true(grepl("not checked", v) || is.na(coef(r)), info = info)
    if (identical(v, "consistent across radii")) expect_lt(abs(coef(r) - cs$truth), cs$tol, label = info)
  }
})

test_that("the Ikeda map gives a number at m 4-6 from a realistic length, or says how long a series it needs", {
  # Ikeda u = 0.9: 0.508 +- 0.06 per step. A map aligns in one step, so the
  # linear part (steps 1-4 at m = 6, before saturation) is not skipped as an
  # embedding window; the family moves down when the largest radius bends
  # first.
  old <- options(chaosbox.threads = 2)
  on.exit(options(old))
  for (case in list(list(n = 5000, m = 4), list(n = 5000, m = 5), list(n = 10000, m = 6))) {
    r <- lyapunov_divergence(ikeda_series(case$n), dimension = case$m)
    info <- sprintf("n = %d, m = %d: %s", case$n, case$m, r$estimate$verdict)
    expect_identical(r$estimate$verdict, "consistent across radii", info = info)
    expect_lt(abs(coef(r) - 0.508), 0.06, label = info)
  }
  # From 3,000 samples the radii cannot come down far enough: refused, with
  # the length to try.
  short <- lyapunov_divergence(ikeda_series(3000), dimension = 5)
  expect_true(is.na(coef(short)))
  expect_match(short$estimate$note, "too short for smaller radii.*at least about [0-9,]+ samples")
  expect_false(short$radius_search$accepted[nrow(short$radius_search)])
  # The length is N 2^(D / 2) with the local dimension of the neighbour
  # distances, near the map's 1.7.
  expect_gt(short$local_dimension, 1.4)
  expect_lt(short$local_dimension, 2.1)
})

test_that("the local dimension of neighbour distances is that of uniform data", {
  # Levina & Bickel (2005) on distances of uniform points in D dimensions:
  # d_j grows as j^(1 / D).
  set.seed(5)
  for (D in c(1, 2, 3)) {
    x <- matrix(runif(4000 * D), ncol = D)
    nn <- chaosbox:::native_nearest(x, k = 8, theiler_window = 0, threads = 1)
    expect_equal(chaosbox:::local_dimension(nn$distance), D, tolerance = 0.12, info = D)
  }
  expect_true(is.na(chaosbox:::local_dimension(matrix(1, 5, 1))))
  expect_true(is.na(chaosbox:::local_dimension(matrix(0, 5, 3))))
})

test_that("a record that starts with a transient is refused with the samples to drop", {
  # A rossler.ts-like record: a = 0.15, b = 0.2, c = 10 begun at the origin.
  # Its small radii find the slow spiral out of the focus (0.074 = a / 2
  # nearly), its default radii a biased 0.062, for the attractor's 0.086.
  x <- rossler_series(6500, dt = 0.1, a = 0.15, b = 0.2, c = 10, transient = 0, start = c(0, 0, 0))
  k <- chaosbox:::leading_transient(x, chaosbox:::oscillation_period(x))
  expect_gt(k, 300)
  expect_lt(k, 1300)
  for (m in 3:4) {
    r <- lyapunov_divergence(x, dimension = m, delay = 8)
    expect_identical(r$estimate$verdict, "transient at the start", info = m)
    expect_match(r$estimate$note, sprintf("x\\[-\\(1:%d\\)\\]", k))
  }
  # Without the transient the record spans about 90 orbits: too few.
  rest <- lyapunov_divergence(ts(x[-(1:k)], deltat = 0.1), dimension = 3, delay = 8)
  expect_identical(rest$estimate$verdict, "too few orbits")
  # Stationary records have none: maps, flows, noise, a sine.
  set.seed(2)
  for (v in list(henon_map(3000)[, "x"], lorenz_system(5000)[, "x"], rossler_series(3000), rnorm(2000),
                 sin(1:2000 / 5))) {
    expect_null(chaosbox:::leading_transient(v, chaosbox:::oscillation_period(v)))
  }
})
