# Host test: R calls the noise reduction, the Poincaré map and the space-time
# separation plot through .C and checks them against plain-R evaluations.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

## Nonlinear noise reduction -------------------------------------------------

reduce <- function(series, ps, n, m, eps, nb) {
  .C("nonlinearNoiseReduction", series = as.double(series), as.double(ps), as.integer(n),
     as.integer(m), as.double(eps), as.integer(nb), PACKAGE = PKG)$series
}

x <- c(0.5, -0.4, 1.4, 0.2)
check_equal("noise reduction, one column", reduce(x, x, 4, 1, 1, 3),
            c(0.425, 0.1, 0.95, 0.1), tolerance = 1e-14)
s <- c(0.0, 0.3, 0.1, 0.35, 0.05, 2.0, 0.2)
got <- reduce(s, embed_series(s, 3, 1), 5, 3, 0.5, 3)
check_equal("noise reduction, m = 3 corrected samples", got[2:4], rep(0.25, 3), tolerance = 1e-14)
check_equal("noise reduction, m = 3 untouched samples", got[c(1, 5, 6, 7)], s[c(1, 5, 6, 7)])
check_equal("noise reduction, N = 0", reduce(s, double(0), 0, 3, 0.5, 3), s)

# Quarter-grid data: sums are exact in any order, so the results agree exactly.
set.seed(3)
for (m in 1:4) for (eps in c(0.5, 1.25)) {
  s <- round(runif(150, -2, 2) * 4) / 4
  ps <- embed_series(s, m, 1)
  n <- length(ps) / m
  check_equal(sprintf("noise reduction brute force m=%d eps=%g", m, eps),
              reduce(s, ps, n, m, eps, 5), brute_noise(s, m, eps))
}

## Poincaré map --------------------------------------------------------------

section <- function(ps, n, d, p, normal) {
  cells <- n * d
  slots <- max(n - 1, 0)
  .C("poincareMap", as.double(ps), as.integer(n), as.integer(d),
     points = double(cells), downPoints = double(cells), upPoints = double(cells),
     times = double(slots), downTimes = double(slots), upTimes = double(slots),
     count = integer(1), down = integer(1), up = integer(1),
     as.double(p), as.double(normal), PACKAGE = PKG)
}

r <- section(c(-1, 3, -1), 3, 1, 0, 1)
check_equal("poincare counts", c(r$count, r$down, r$up), c(2L, 1L, 1L))
check_equal("poincare times", r$times, c(0.25, 1.75))
check_equal("poincare up/down times", c(r$upTimes[1], r$downTimes[1]), c(0.25, 1.75))
r <- section(c(0, 2, 4, 5, 7, 9), 3, 2, c(1, 0), c(1, 0))
check_equal("poincare leading dimension N", r$points[c(1, 4)], c(1, 6))
check_equal("poincare up point", r$upPoints[c(1, 4)], c(1, 6))
r <- section(c(-1, 0, 1), 3, 1, 0, 1)
check_equal("poincare sample on the plane", r$count, 0L)

# A noisy three-dimensional oscillation against a direct evaluation.
tt <- 0:799
traj <- cbind(sin(0.21 * tt), cos(0.13 * tt), sin(0.05 * tt + 1)) + 0.01 * rnorm(3 * 800)
p <- c(0.1, -0.2, 0.3)
normal <- c(0.7, -0.4, 1.1)
side <- as.vector(sweep(traj, 2, p) %*% normal)
i <- which(side[-800] * side[-1] < 0)
a <- side[i]
b <- side[i + 1]
t_want <- (b / (b - a)) * (i - 1) + (a / (a - b)) * i
pts <- traj[i, ] + (traj[i + 1, ] - traj[i, ]) * (t_want - (i - 1))
r <- section(as.double(traj), 800, 3, p, normal)
k <- r$count
check_equal("poincare brute force count", k, length(i))
check_equal("poincare brute force split", c(r$down, r$up), c(sum(a > 0), sum(a < 0)))
check_equal("poincare brute force times", r$times[seq_len(k)], t_want, tolerance = 1e-12)
check_equal("poincare brute force points",
            matrix(r$points, 800, 3)[seq_len(k), ], pts, tolerance = 1e-12)
check_equal("poincare brute force down times", r$downTimes[seq_len(r$down)],
            t_want[a > 0], tolerance = 1e-12)
check_equal("poincare brute force up points",
            matrix(r$upPoints, 800, 3)[seq_len(r$up), ], pts[a < 0, ], tolerance = 1e-12)

## Space-time separation plot ------------------------------------------------

stp <- function(ps, n, m, levels, nt, step, nf) {
  .C("spaceTimePlot", as.double(ps), as.integer(n), as.integer(m), as.double(levels),
     as.integer(length(levels)), as.integer(nt), as.integer(step), as.integer(nf),
     contour = double(max(nt * nf, 0)), PACKAGE = PKG)$contour
}

check_equal("space-time ramp", stp(0:5, 6, 1, 1:4, 2, 1, 2), c(2, 2, 3, 3))
seven <- c(0, 0, 0.5, 1.7, 1.9, 4.0, 4.2)
check_equal("space-time seven samples", stp(seven, 7, 1, c(2, 4, 6, 8, 10), 2, 1, 4),
            c(4, 4, 4, 4, 4, 4, 4, 6))
check_equal("space-time T*s >= N", stp(seven, 7, 1, c(2, 4, 6, 8, 10), 4, 2, 4), rep(2, 16))
check_equal("space-time T = 0", .C("spaceTimePlot", as.double(seven), 7L, 1L, c(2, 4), 2L, 0L,
                                   1L, 2L, contour = c(-1, -1), PACKAGE = PKG)$contour,
            c(-1, -1))
for (m in 1:3) {
  ps <- runif(300 * m)
  levels <- c(runif(5, 0, 1), 0.8)
  check_equal(sprintf("space-time brute force m=%d", m), stp(ps, 300, m, levels, 7, 3, 9),
              as.vector(t(brute_space_time(matrix(ps, 300, m), levels, 7, 3, 9))))
}
finish()
