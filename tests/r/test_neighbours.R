# Host test: R calls the grid build and the neighbour search through .C.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

grid <- function(x, n, m, eps, nb) {
  .C("boxAssistant", as.double(x), as.integer(n), as.integer(m), as.double(eps),
     as.integer(nb), boxStart = integer(nb * nb + 1), boxedPoints = integer(n),
     PACKAGE = PKG)
}
search <- function(x, n, m, eps, nb, g, i) {
  r <- .C("neighbourSearchFromBoxes", as.double(x), as.integer(i), as.integer(n),
          as.integer(m), as.double(eps), as.integer(nb), g$boxStart, g$boxedPoints,
          neighbours = integer(n), neighbourCount = integer(1), PACKAGE = PKG)
  r$neighbours[seq_len(r$neighbourCount)]
}

x <- c(0.5, -0.4, 1.4, 0.2)
g <- grid(x, 4, 1, 1, 3)
check_equal("worked example boxStart", g$boxStart, c(0L, 3L, 3L, 3L, 3L, 4L, 4L, 4L, 4L, 4L))
check_equal("worked example boxedPoints", g$boxedPoints, c(3L, 1L, 0L, 2L))
check_equal("worked example list of 0", search(x, 4, 1, 1, 3, g, 0), c(1L, 3L, 2L))
check_equal("worked example list of 1", search(x, 4, 1, 1, 3, g, 1), c(0L, 3L))

# Brute force on random coarse data, several dimensions and grid sizes.
set.seed(7)
for (m in 1:4) for (nb in c(3L, 5L, 17L)) {
  n <- 120L
  ps <- round(runif(n * m, -3, 3) * 4) / 4
  eps <- 0.75
  g <- grid(ps, n, m, eps, nb)
  mat <- matrix(ps, n, m)
  ok <- TRUE
  for (i in seq_len(n) - 1L) {
    d <- apply(abs(sweep(mat, 2, mat[i + 1, ])), 1, max)
    want <- setdiff(which(d < eps) - 1L, i)
    got <- search(ps, n, m, eps, nb, g, i)
    ok <- ok && identical(sort(got), as.integer(want))
  }
  check(sprintf("brute force m=%d nb=%d", m, nb), ok)
}
finish()
