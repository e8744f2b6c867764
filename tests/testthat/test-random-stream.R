# Functions that take a seed, or draw nothing, leave the caller's random
# stream as it was: with a seed their streams derive from it alone; without
# one they draw from the session's stream only when something random is drawn.

test_that("the caller's .Random.seed is untouched by seeded calls and by calls that draw nothing", {
  x <- henon_map(300)[, "x"]
  calls <- list(
    surrogates = list(function(seed) surrogates(x, 2, "iaaft", seed = seed), draws = TRUE),
    surrogate_test = list(function(seed) surrogate_test(x, mean, "shuffle", n_surrogates = 3, seed = seed),
                          draws = TRUE),
    sliding_windows = list(function(seed) sliding_windows(x, 100, statistic = mean, seed = seed), draws = FALSE),
    sliding_windows_random = list(function(seed) sliding_windows(x, 100, statistic = function(w) mean(w) + runif(1),
                                                                 seed = seed), draws = TRUE),
    windowed_recurrence = list(function(seed) windowed_recurrence(x, 100, dimension = 2, delay = 1, radius = 0.3), draws = FALSE),
    analyse_series = list(function(seed) analyse_series(list(a = x, b = -x), mean, seed = seed), draws = FALSE),
    analyse_grid = list(function(seed) analyse_grid(data.frame(k = 1:2), function(k) k + 1, seed = seed),
                        draws = FALSE),
    # Takes no seed and draws nothing: its dimensions run through the same helper.
    information_dimension = list(function(seed) information_dimension(x, dimensions = 1:3, delay = 1),
                                 draws = FALSE))
  for (name in names(calls)) {
    f <- calls[[name]][[1]]
    set.seed(1)
    before <- .Random.seed
    a <- f(7)
    expect_identical(.Random.seed, before, info = paste(name, "with a seed"))
    f(NULL)
    if (calls[[name]]$draws) {
      expect_false(identical(.Random.seed, before), info = paste(name, "draws from the session"))
    } else {
      expect_identical(.Random.seed, before, info = paste(name, "draws nothing"))
    }
    # No stream before the call: none after a seeded one, and the same
    # generator, so that a later set.seed() draws what it drew before.
    kind <- RNGkind()
    rm(".Random.seed", envir = globalenv())
    b <- f(7)
    expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE), info = name)
    expect_identical(RNGkind(), kind, info = paste(name, "keeps the generator"))
    expect_identical(b, a, info = paste(name, "reproducible from its seed"))
  }
  set.seed(2)
})
