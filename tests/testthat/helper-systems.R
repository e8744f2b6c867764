# Test systems beyond the package's generators, with their published
# exponents: the Ikeda map z -> 1 + u z exp(i (0.4 - 6 / (1 + |z|^2))) (Ikeda
# 1979; u = 0.9: lambda = 0.508 per step, D2 about 1.7) and the Rossler system
# (Rossler 1976; a = b = 0.2, c = 5.7: lambda = 0.0714 per time unit, Wolf et
# al. 1985).
ikeda_series <- function(n, u = 0.9, transient = 1000) {
  x <- 0.1
  y <- 0.1
  out <- numeric(n)
  for (t in seq_len(n + transient)) {
    phi <- 0.4 - 6 / (1 + x * x + y * y)
    xn <- 1 + u * (x * cos(phi) - y * sin(phi))
    y <- u * (x * sin(phi) + y * cos(phi))
    x <- xn
    if (t > transient) out[t - transient] <- x
  }
  out
}

# With a = 0.15, b = 0.2, c = 10, begun at the origin with no transient and
# sampled at 0.1 for 6,500 steps, it has the shape of tseriesChaos's
# rossler.ts (whose first samples it matches): its start spirals out of the
# unstable focus at the origin; the attractor's exponent for these parameters
# is 0.086 per time unit (0.09 in Wolf et al. 1985).
rossler_series <- function(n, dt = 0.1, a = 0.2, b = 0.2, c = 5.7, transient = 2000, start = c(1, 1, 0)) {
  f <- function(s) c(-s[2] - s[3], s[1] + a * s[2], b + s[3] * (s[1] - c))
  s <- start
  out <- numeric(n)
  for (t in seq_len(n + transient)) {
    k1 <- f(s); k2 <- f(s + dt / 2 * k1); k3 <- f(s + dt / 2 * k2); k4 <- f(s + dt * k3)
    s <- s + dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
    if (t > transient) out[t - transient] <- s[1]
  }
  stats::ts(out, deltat = dt)
}
