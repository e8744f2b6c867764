# Every exported routine through the installed R package and through the CMake
# library, on the same inputs: the results must be identical bit for bit, since
# both builds compile the same sources under the same rounding policy however
# their compiler flags differ.
#   Rscript identical_builds.R path/to/libchaosbox.so R-library-with-chaosbox path/to/chaosbox_by_value.so
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 3) stop("usage: Rscript identical_builds.R libchaosbox.so R_LIBRARY chaosbox_by_value.so")
invisible(loadNamespace("chaosbox", lib.loc = args[2]))
builds <- c(package = "chaosbox", cmake = sub("\\.so$", "", basename(args[1])))
dyn.load(normalizePath(args[1]))
dyn.load(normalizePath(args[3]))
paths <- vapply(builds, function(b) getLoadedDLLs()[[b]][["path"]], "")
cat("package: ", paths[["package"]], "\ncmake:   ", paths[["cmake"]], "\n", sep = "")

failed <- 0L
# Runs routine `name` with the same arguments in both builds; compares every
# argument as it comes back (the outputs and the untouched inputs alike).
# The package's routines are reached through their registered symbols
# (C_name in its namespace), the CMake library's by name.
same <- function(name, ...) {
  package_symbol <- get(paste0("C_", name), envir = asNamespace("chaosbox"))
  out <- list(package = .C(package_symbol, ...), cmake = .C(name, ..., PACKAGE = builds[["cmake"]]))
  if (!identical(out$package, out$cmake)) {
    failed <<- failed + 1L
    differ <- names(out$package)[!mapply(identical, out$package, out$cmake)]
    cat("DIFFERENT:", name, "in", paste(differ, collapse = ", "), "\n")
  } else {
    cat("identical:", name, "\n")
  }
  invisible(out$package)
}
# The by-value routines, through the bridge module, in each build; the bridge's
# last argument says whether it found and called the routine.
same_by_value <- function(bridge, ...) {
  out <- lapply(paths, function(p) .C(bridge, p, ..., found = 0L, PACKAGE = "chaosbox_by_value")[-1])
  if (!identical(out$package, out$cmake) || !identical(out$package$found, 1L)) {
    failed <<- failed + 1L
    cat("DIFFERENT:", bridge, "\n")
  } else {
    cat("identical:", bridge, "\n")
  }
}

set.seed(11)
lz <- chaosbox::lorenz_system(4000)
x <- as.double(lz[, 1])
n_x <- length(x)
lag <- 8L
embed <- function(s, m, lag) {
  n <- length(s) - (m - 1) * lag
  as.double(sapply(seq_len(m) - 1L, function(c) s[seq_len(n) + c * lag]))
}
ps2 <- embed(x, 2, lag)
n2 <- as.integer(n_x - lag)
ps4 <- embed(x, 4, lag)
n4 <- as.integer(n_x - 3L * lag)
range_x <- diff(range(x))
radii <- range_x * 10^seq(-0.7, -2.5, length.out = 12)
nb <- 64L
w <- 20L

# Neighbour search.
grid <- same("boxAssistant", ps2, n2, 2L, radii[1], nb, boxStart = integer(nb * nb + 1), boxedPoints = integer(n2))
for (i in c(0L, 17L, n2 - 1L))
  same("neighbourSearchFromBoxes", ps2, i, n2, 2L, radii[1], nb, grid$boxStart, grid$boxedPoints,
       neighbours = integer(n2), neighbourCount = 0L)

# Dimensions.
same("corrDim", x, n_x, ps2, lag, n2, 2L, 6L, radii, length(radii), nb, w, sums = double(5 * length(radii)))
same("corrDimFromTakens", ps4, n4, 4L, radii, length(radii), nb, w, sums = double(length(radii)))
for (q in c(1L, 3L))
  same("generalizedCorrDim", x, n_x, ps2, lag, n2, 2L, 6L, q, radii, length(radii), nb, w,
       sums = double(5 * length(radii)))
same("generalizedCorrDimFromTakens", ps4, n4, 4L, 2L, radii, length(radii), nb, w, sums = double(length(radii)))
masses <- c(0.001, 0.01, 0.05)
same("d1", ps4, n4, 4L, masses[2], 1e-3 * range_x, 1.5, nb, boxStart = integer(nb * nb + 1), 300L, w, 500L,
     meanLogRadius = 0)
same("informationDimension", ps4, n4, 4L, masses, length(masses), 1e-3 * range_x, 1.5, nb,
     boxStart = integer(nb * nb + 1), 300L, w, 500L, meanLogRadii = double(length(masses)))

# Lyapunov.
steps <- 25L
same("maxLyapunov", x, ps4, lag, n4, 4L, 0.02 * range_x, divergence = double(steps + 1), steps, 400L, 3L, nb, w)
same("maxLyapunovFromTakens", ps4, n4, 4L, 0.02 * range_x, divergence = double(steps + 1), steps, 400L, 3L, nb, w)

# Phase-space tools: noise reduction on noisy data, a section through the
# Lorenz attractor in three coordinates (crossing times and points are sums
# of products, where a fused multiply-add shows first), the space-time plot.
noisy <- x + rnorm(n_x, sd = 0.01 * range_x)
ps3 <- embed(noisy, 3, 1L)
n3 <- as.integer(n_x - 2L)
same("nonlinearNoiseReduction", series = noisy, ps3, n3, 3L, 0.05 * range_x, nb)
flow <- as.double(as.matrix(lz)[, 1:3])
rows <- nrow(lz)
for (normal in list(c(0, 0, 1), c(0.3, -0.7, 1.1))) {
  cap <- rows * 3L
  same("poincareMap", flow, rows, 3L, points = double(cap), down = double(cap), up = double(cap),
       times = double(rows - 1), downTimes = double(rows - 1), upTimes = double(rows - 1),
       count = 0L, downCount = 0L, upCount = 0L, c(0.1, -0.2, 27.3), normal)
}
levels <- seq(0.01, 0.6, length.out = 40) * range_x
same("spaceTimePlot", ps4, n4, 4L, levels, length(levels), 30L, 5L, 10L, contours = double(30 * 10))

# Recurrence: the plot of a short Henon orbit as ascending neighbour lists.
h <- chaosbox::henon_map(600)
hp <- as.matrix(h)[, 1:2]
n_h <- nrow(hp)
d <- pmax(abs(outer(hp[, 1], hp[, 1], "-")), abs(outer(hp[, 2], hp[, 2], "-")))
lists <- lapply(seq_len(n_h), function(i) setdiff(which(d[i, ] < 0.1), i) - 1L)
counts <- lengths(lists)
width <- max(counts)
nm <- matrix(0L, n_h, width)
for (i in seq_len(n_h)) if (counts[i] > 0) nm[i, seq_len(counts[i])] <- lists[[i]]
counts <- as.integer(counts)
same("getVerticalHistogram", nm, counts, n_h, 2L, vertical = integer(n_h))
same("getDiagonalHistogramRecurrenceHistogram", nm, counts, n_h, 2L, diagonal = integer(n_h),
     recurrence = integer(n_h))
same("getHistograms", nm, counts, n_h, 2L, 2L, vertical = integer(n_h), diagonal = integer(n_h),
     recurrence = integer(n_h))
i <- which.max(counts)
for (candidate in c(lists[[i]][1], -5L))
  same_by_value("callIsContainedInNeighbourhood", as.integer(candidate), as.integer(i - 1L), nm, n_h,
                counts[i], result = -1L)
same_by_value("callUpdateLengthHistogram", as.integer(i - 1L), as.integer(max(lists[[i]])), nm, counts, n_h,
              histogram = integer(n_h), 1L)

cat(if (failed == 0) "every routine identical in both builds\n" else sprintf("%d routines differ\n", failed))
quit(status = if (failed > 0) 1 else 0, save = "no")
