# Generators of the two canonical test systems, so that examples, tests and the
# demo need no data file: the Henon map (Henon 1976) and the Lorenz system
# (Lorenz 1963) integrated with the classical fourth-order Runge-Kutta scheme.

henon_map <- function(n, a = 1.4, b = 0.3, start = c(0, 0), transient = 1000) {
  n <- check_count(n, "n", min = 1)
  a <- check_number(a, "a")
  b <- check_number(b, "b")
  start <- check_start(start, "start", 2)
  transient <- check_count(transient, "transient", min = 0)
  total <- as.double(n) + transient
  if (total > .int_max) stop_arg("n", "plus `transient` must be at most ", .int_max)
  x <- numeric(n)
  y <- numeric(n)
  xi <- start[1]
  yi <- start[2]
  for (t in seq_len(transient)) {
    xn <- 1 - a * xi * xi + yi
    yi <- b * xi
    xi <- xn
  }
  for (t in seq_len(n)) {
    xn <- 1 - a * xi * xi + yi
    yi <- b * xi
    xi <- xn
    x[t] <- xi
    y[t] <- yi
  }
  if (!all(is.finite(x)) || !all(is.finite(y))) {
    stop("the orbit of the Henon map escaped to infinity: choose `a`, `b` and `start` ",
         "inside the basin of the attractor (the defaults a = 1.4, b = 0.3, start = c(0, 0) are)",
         call. = FALSE)
  }
  cbind(x = x, y = y)
}

lorenz_system <- function(n, dt = 0.01, sigma = 10, rho = 28, beta = 8 / 3,
                          start = c(1, 1, 1), transient = 1000) {
  n <- check_count(n, "n", min = 1)
  dt <- check_positive(dt, "dt")
  # The series is a ts of frequency 1 / dt, and its time axis ends at (n - 1) dt.
  if (dt < .Machine$double.xmin || !is.finite((as.double(n) - 1) * dt)) {
    stop_arg("dt", sprintf("(%s) must be at least %s (the smallest normal double, so that ",
                           format(dt), format(.Machine$double.xmin, digits = 3)),
             "1 / dt is finite) and small enough that (n - 1) dt is finite")
  }
  sigma <- check_number(sigma, "sigma")
  rho <- check_number(rho, "rho")
  beta <- check_number(beta, "beta")
  start <- check_start(start, "start", 3)
  transient <- check_count(transient, "transient", min = 0)
  if (as.double(n) + transient > .int_max) stop_arg("n", "plus `transient` must be at most ", .int_max)
  out <- matrix(0, n, 3, dimnames = list(NULL, c("x", "y", "z")))
  x <- start[1]
  y <- start[2]
  z <- start[3]
  h2 <- dt / 2
  h6 <- dt / 6
  # One RK4 step written out on scalars: far quicker in R than a vector-valued
  # right-hand side called four times per step.
  for (t in seq_len(transient + n)) {
    k1x <- sigma * (y - x); k1y <- x * (rho - z) - y; k1z <- x * y - beta * z
    ax <- x + h2 * k1x; ay <- y + h2 * k1y; az <- z + h2 * k1z
    k2x <- sigma * (ay - ax); k2y <- ax * (rho - az) - ay; k2z <- ax * ay - beta * az
    ax <- x + h2 * k2x; ay <- y + h2 * k2y; az <- z + h2 * k2z
    k3x <- sigma * (ay - ax); k3y <- ax * (rho - az) - ay; k3z <- ax * ay - beta * az
    ax <- x + dt * k3x; ay <- y + dt * k3y; az <- z + dt * k3z
    k4x <- sigma * (ay - ax); k4y <- ax * (rho - az) - ay; k4z <- ax * ay - beta * az
    x <- x + h6 * (k1x + 2 * k2x + 2 * k3x + k4x)
    y <- y + h6 * (k1y + 2 * k2y + 2 * k3y + k4y)
    z <- z + h6 * (k1z + 2 * k2z + 2 * k3z + k4z)
    if (t > transient) {
      i <- t - transient
      out[i, 1] <- x
      out[i, 2] <- y
      out[i, 3] <- z
    }
  }
  if (!all(is.finite(out))) {
    stop("the Lorenz trajectory escaped to infinity: use a smaller `dt`", call. = FALSE)
  }
  # A ts keeps its sampling step through column selection (lorenz[, "x"]).
  out <- stats::ts(out, start = 0, deltat = dt)
  attr(out, "dt") <- dt
  out
}
