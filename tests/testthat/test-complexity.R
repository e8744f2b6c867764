# Sample, approximate, multiscale and permutation entropy: the native counts
# against an all-pairs count in R (ties at the radius, negative and integer
# values), published values for white noise, and the refusals.

# All-pairs template matches: B, A over i < j < N - m tau (sample entropy) and
# the per-template counts with self-matches (approximate entropy).
brute_templates <- function(x, m, delay, r, w = 1) {
  len <- length(x)
  tmpl <- function(n, k) outer(seq_len(n), (seq_len(k) - 1) * delay, `+`)
  dist <- function(idx) {
    d <- matrix(0, nrow(idx), nrow(idx))
    for (c in seq_len(ncol(idx))) d <- pmax(d, abs(outer(x[idx[, c]], x[idx[, c]], `-`)))
    d
  }
  gap <- abs(outer(seq_len(len), seq_len(len), `-`))
  n <- len - m * delay
  dm <- dist(tmpl(n, m))
  dm1 <- dist(tmpl(n, m + 1))
  use <- upper.tri(dm) & gap[seq_len(n), seq_len(n)] >= w
  n_m <- len - (m - 1) * delay
  em <- dist(tmpl(n_m, m))
  list(b = sum(dm[use] <= r), a = sum(dm1[use] <= r),
       c_m = rowSums(em <= r), c_m1 = rowSums(dm1 <= r))
}

test_that("sample and approximate entropy equal an all-pairs count", {
  set.seed(3)
  cases <- list(
    list(x = sample(-3:3, 300, replace = TRUE), r = 1),         # integers, ties at r
    list(x = round(rnorm(250), 1) - 5, r = 0.3),                # negative, coarse grid
    list(x = as.numeric(henon_map(300)[, "x"]), r = 0.15)
  )
  for (cs in cases) for (m in 1:3) for (delay in c(1, 2)) for (w in c(1, 5)) {
    bf <- brute_templates(cs$x, m, delay, cs$r, w)
    se <- sample_entropy(cs$x, dimensions = m, delay = delay, radius = cs$r, theiler_window = w, threads = 2)
    expect_equal(se$table$pairs_m, bf$b)
    expect_equal(se$table$pairs_m1, bf$a)
    expect_equal(coef(se)[[1]], log(bf$b / bf$a))
  }
  for (cs in cases) for (m in 1:3) {
    bf <- brute_templates(cs$x, m, 1, cs$r)
    n_m <- length(cs$x) - m + 1
    want <- mean(log(bf$c_m / n_m)) - mean(log(bf$c_m1 / (n_m - 1)))
    ap <- approximate_entropy(cs$x, dimensions = m, radius = cs$r)
    expect_equal(coef(ap)[[1]], want, tolerance = 1e-12)
  }
})

test_that("results do not depend on the thread count and the input form", {
  x <- as.numeric(lorenz_system(3000)[, "x"])
  one <- sample_entropy(x, dimensions = 1:3, threads = 1)
  expect_identical(sample_entropy(x, dimensions = 1:3, threads = 7)$table, one$table)
  expect_identical(approximate_entropy(x, threads = 1)$table, approximate_entropy(x, threads = 5)$table)
  expect_identical(permutation_entropy(x, 4, threads = 1)$table, permutation_entropy(x, 4, threads = 3)$table)
  # A delay embedding carries its dimension and delay; radius_sd scales sd(x).
  emb <- sample_entropy(delay_embed(x, 2, 3))
  expect_equal(coef(emb), coef(sample_entropy(x, 2, delay = 3)))
  expect_equal(coef(sample_entropy(x, radius = 0.2 * sd(x))), coef(one)[2])
})

test_that("white noise gives the published values", {
  set.seed(10)
  z <- rnorm(4000)
  # iid Gaussian: SampEn(m, r) = -log P(|X - Y| <= r sd) = 2.19 for r = 0.2
  # (Richman & Moorman 2000); the sampling error at N = 4000 is about 0.03.
  expect_equal(coef(sample_entropy(z, radius_sd = 0.2))[[1]],
               -log(2 * pnorm(0.2 / sqrt(2)) - 1), tolerance = 0.05 / 2.19)
  # Multiscale entropy of white noise falls with the scale (Costa et al. 2002).
  mse <- multiscale_entropy(z, scales = c(1, 4, 10))
  expect_true(all(diff(coef(mse)) < 0))
  expect_equal(mse$complexity_index, sum(coef(mse)))
  # Permutation entropy of white noise is near 1, of a monotone series 0.
  expect_gt(coef(permutation_entropy(z, 4))[[1]], 0.99)
  expect_equal(coef(permutation_entropy(1:100, 3))[[1]], 0)
})

test_that("permutation patterns order ties by occurrence", {
  set.seed(5)
  x <- sample(1:4, 400, replace = TRUE)  # many ties
  for (m in 2:4) for (delay in 1:2) {
    n <- length(x) - (m - 1) * delay
    pat <- vapply(seq_len(n), function(i) {
      paste(order(x[i + (0:(m - 1)) * delay], method = "radix"), collapse = "")
    }, character(1))
    p <- as.numeric(table(pat)) / n
    pe <- permutation_entropy(x, m, delay)
    expect_equal(coef(pe)[[1]], -sum(p * log(p)) / log(factorial(m)))
    expect_equal(pe$table$patterns_seen, length(p))
  }
  expect_match(paste(pe$note, collapse = " "), "equal values")
  # (1, 1): the earlier value ranks lower, the ascending pattern.
  expect_equal(coef(permutation_entropy(rep(2, 10), 2, normalise = FALSE))[[1]], 0)
})

test_that("undefined values are NA with a note, bad input an error naming the argument", {
  flat <- sample_entropy(rep(3, 50))
  expect_true(is.na(coef(flat)))
  expect_equal(flat$verdict, "undefined")
  expect_match(flat$note, "constant")
  expect_true(is.na(coef(approximate_entropy(rep(3, 50), radius = 1))))
  # No template pair matches at length m + 1.
  none <- sample_entropy(c(0, 10, 0, 20, 0, 30, 0, 40), dimensions = 1, radius = 1)
  expect_true(is.na(coef(none)))
  expect_match(none$note, "infinite")
  expect_output(print(none), "verdict: undefined")
  expect_true(is.na(coef(sample_entropy(c(1, 5, 9, 13, 17), dimensions = 1, radius = 1))))
  x <- rnorm(100)
  expect_error(sample_entropy(x[1:3], dimensions = 2), "`x`")
  expect_error(sample_entropy(x, radius = 0), "`radius`")
  expect_error(sample_entropy(x, radius = -1), "`radius`")
  expect_error(sample_entropy(x, radius_sd = 0), "`radius_sd`")
  expect_error(sample_entropy(c(x, NA)), "`x`")
  expect_error(approximate_entropy(c(NaN, x)), "`x`")
  expect_error(sample_entropy(x, theiler_window = 98), "`theiler_window`")
  expect_error(sample_entropy(x, threads = 0), "`threads`")
  expect_error(sample_entropy(matrix(rnorm(20), 10)), "`x`")
  expect_error(sample_entropy(delay_embed(x, 2), dimensions = 3), "`dimensions`")
  expect_error(multiscale_entropy(x, scales = 1:40), "`scales`")
  expect_error(multiscale_entropy(x, dimension = 1:2), "`dimension`")
  expect_error(permutation_entropy(x, dimensions = 10), "`dimensions`")
  expect_error(permutation_entropy(x[1:2], dimensions = 3), "`x`")
})

test_that("results answer the standard generics", {
  x <- as.numeric(henon_map(500)[, "x"])
  for (res in list(sample_entropy(x, 1:2), approximate_entropy(x), multiscale_entropy(x, 1:3),
                   permutation_entropy(x, 3:4))) {
    expect_output(expect_identical(print(res), res), "verdict")
    expect_output(print(summary(res)), "entropy")
    df <- as.data.frame(res)
    expect_equal(df$entropy, unname(coef(res)))
    expect_true(res$by %in% names(df))
    pdf(NULL)
    expect_identical(plot(res), res)
    dev.off()
  }
})
