# A corpus of real and realistic series and what the automatic estimates must
# say for each: a value within a published tolerance, or no value with a verdict
# that says why. Published values: Henon D2 = 1.21 +- 0.01 and D1 = 1.26,
# K2 = 0.325 nats per step (Grassberger & Procaccia 1983); Lorenz D2 = 2.05 +-
# 0.01 (same paper), D1 close to it (1.9-2.2 here) and K2 <= K1 = 0.906 per
# time unit; a limit cycle has dimension 1. The ranges widen these for
# the short series used here (3,000-5,000 points: Kantz & Schreiber 2004, ch. 6).
# The Ikeda map (u = 0.9): D2 = 1.7 +- 0.1, K2 <= K1 = 0.508 per step; the
# Rossler flow (0.2, 0.2, 5.7): D2 close to 2 (1.8-2.1 here), K2 <= K1 =
# 0.0714 per time unit; a quasi-periodic signal on a 2-torus: D2 = 2 and K2 = 0
# (a value need not come from 4,000 samples, but if one does it is near
# those); power-law noise (spectrum f^-alpha, alpha 1.5 and 2): no attractor,
# however finite its slopes look (Osborne & Provenzale 1989), always refused,
# with the advice of a surrogate test.

corpus <- local({
  set.seed(20)
  h <- henon_map(3000)[, "x"]
  cycle <- sin(2 * pi * (1:2000) / (10 * sqrt(2)))
  # Power-law noise: random phases under amplitudes f^(-alpha / 2).
  powerlaw <- function(n, alpha) {
    f <- seq_len(n %/% 2)
    z <- complex(modulus = c(0, f^(-alpha / 2)), argument = c(0, stats::runif(length(f), 0, 2 * pi)))
    Re(stats::fft(c(z, Conj(rev(z[-1]))[seq_len(n - length(z))]), inverse = TRUE)) / n
  }
  tt <- 1:4000
  list(
    ikeda = list(x = ikeda_series(3000), delay = 1, d2 = c(1.6, 1.8), d1 = c(1.55, 1.85), d1_optional = TRUE,
                 k2 = c(0.3, 0.56)),
    rossler = list(x = rossler_series(5000, dt = 0.1), delay = 15, theiler = 60, dims = 1:8, refs = 2000,
                   d2 = c(1.8, 2.1), d1 = c(1.75, 2.1), d1_optional = TRUE, k2 = c(0, 0.1)),
    quasi_periodic = list(x = sin(2 * pi * tt / 37) + 0.7 * sin(2 * pi * tt / (37 * (1 + sqrt(5)) / 2)),
                          delay = 9, theiler = 40, refs = 2000, d2 = c(1.9, 2.15), d1 = c(1.85, 2.2),
                          optional = TRUE, k2 = c(-0.02, 0.05)),
    powerlaw_1.5 = list(x = powerlaw(4000, 1.5), delay = 1, powerlaw = TRUE),
    powerlaw_2 = list(x = powerlaw(4000, 2), delay = 1, powerlaw = TRUE),

    henon = list(x = h, delay = 1, d2 = c(1.17, 1.28), d1 = c(1.17, 1.32), k2 = c(0.28, 0.45)),
    henon_long = list(x = henon_map(5000)[, "x"], delay = 1, d2 = c(1.17, 1.28), d1 = c(1.17, 1.32),
                      k2 = c(0.285, 0.365)),
    henon_short = list(x = h[1:600], delay = 1, d2 = c(1.1, 1.35), d1 = c(1.1, 1.4), optional = TRUE),
    henon_noisy = list(x = h[1:2000] + rnorm(2000, sd = 0.05 * stats::sd(h)), delay = 1,
                       d2 = c(1.17, 1.35), d1 = c(1.17, 1.45), optional = TRUE),
    lorenz = list(x = lorenz_system(5000, dt = 0.01)[, "x"], delay = 10, theiler = 50, dims = 1:10,
                  d2 = c(1.95, 2.2), d1 = c(1.9, 2.2), refs = 1500, k2 = c(0, 0.906 * 1.1)),
    limit_cycle = list(x = cycle, delay = 3, d2 = c(0.95, 1.05), d1 = c(0.95, 1.1)),
    cycle_noisy = list(x = cycle + rnorm(2000, sd = 0.05), delay = 3),
    ar2 = list(x = as.numeric(stats::arima.sim(list(ar = c(1.3, -0.6)), 1500)), delay = 1),
    sunspot_surrogate = list(x = surrogates(datasets::sunspot.year, method = "phase", seed = 3)$series[, 1],
                             delay = 1),
    nottem = list(x = datasets::nottem, delay = 1),
    lynx = list(x = log(datasets::lynx), delay = 1),
    stock_returns = list(x = diff(log(datasets::EuStockMarkets[1:1500, 1])), delay = 1),
    counts = list(x = rpois(1500, 4), delay = 1, ties = TRUE)
  )
})

# An estimate within its range, or, where no range is given (or the case is
# optional and gives none), NA with a verdict and a note.
expect_verdict <- function(est, value, verdict, note, range, optional, info) {
  if (!is.null(range) && !(isTRUE(optional) && is.na(value))) {
    expect_identical(verdict, "saturated", info = info)
    expect_gte(value, range[1])
    expect_lte(value, range[2])
  } else if (is.null(range)) {
    expect_true(is.na(value), info = info)
    expect_false(verdict %in% c("saturated", "not tested"), info = info)
    expect_true(is.character(note) && nzchar(note), info = info)
  } else {
    expect_true(verdict != "saturated", info = info)
  }
}

test_that("every series of the corpus gets an estimate in its range or an honest refusal", {
  old <- options(chaosbox.threads = 2)
  on.exit(options(old))
  for (name in names(corpus)) {
    case <- corpus[[name]]
    dims <- if (is.null(case$dims)) 1:6 else case$dims
    w <- if (is.null(case$theiler)) 1 else case$theiler
    cs <- correlation_sums(case$x, dimensions = dims, delay = case$delay, theiler_window = w)
    expect_verdict(cs$estimate, cs$estimate$value, cs$estimate$verdict, cs$estimate$note, case$d2,
                   case$optional, paste(name, "D2"))
    # D1 over the same dimensions for the flows, 1-4 for the rest.
    inf <- information_dimension(case$x, dimensions = if (is.null(case$dims)) 1:4 else dims,
                                 delay = case$delay, theiler_window = w,
                                 max_references = if (is.null(case$refs)) min(300, length(case$x) - 20) else case$refs)
    expect_verdict(inf$estimate, inf$estimate$value, inf$estimate$verdict, inf$estimate$note, case$d1,
                   isTRUE(case$optional) || isTRUE(case$d1_optional), paste(name, "D1"))
    e <- correlation_entropy(cs)
    # K2 needs a long plateau in the dimensions: a value must lie in the
    # published range, and no value is always allowed with its reason.
    if (is.na(e$value)) {
      expect_true(is.character(e$note) && nzchar(e$note), info = paste(name, "K2"))
    } else {
      expect_false(is.null(case$k2), info = paste(name, "K2"))
      expect_gte(e$value, case$k2[1])
      expect_lte(e$value, case$k2[2])
    }
    if (isTRUE(case$powerlaw)) {
      # Power-law noise: no extension of the dimensions settles it, for D2,
      # D1 and K2 alike, and no verdict asks for more dimensions.
      for (r in list(D2 = cs$estimate, D1 = inf$estimate, K2 = e)) {
        expect_match(r$note, "surrogate", info = name)
        expect_false(identical(r$verdict, "needs more dimensions"), info = name)
      }
    }
    if (isTRUE(case$ties)) {
      # Counts: radii at or below the resolution are out of the region; the
      # many duplicated vectors of one dimension are warned about.
      expect_identical(cs$estimate$ties$resolution, 1)
      expect_true(all(cs$radii[cs$estimate$points] > 1), info = name)
      one <- correlation_sums(case$x, dimensions = 1:2, delay = 1)
      expect_false(is.null(one$estimate$warning), info = name)
    }
    for (est in list(cs$estimate, inf$estimate)) {
      if (!is.null(est) && isTRUE(est$value < 0.5)) expect_false(is.null(est$warning), info = name)
    }
  }
})
