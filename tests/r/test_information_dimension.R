# Host test: R calls d1 and informationDimension through .C and compares them
# with a plain-R k-th-nearest-neighbour brute force.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

call_d1 <- function(x, n, m, mass, refs, w, maxn, r0 = 0.1, factor = 2, nb = 3L) {
  .C("d1", as.double(x), as.integer(n), as.integer(m), as.double(mass), as.double(r0),
     as.double(factor), as.integer(nb), boxStart = integer(nb * nb + 1), as.integer(refs),
     as.integer(w), as.integer(maxn), meanLogRadius = double(1),
     NAOK = TRUE, PACKAGE = PKG)$meanLogRadius
}

call_info <- function(x, n, m, masses, refs, w, maxn, r0 = 0.1, factor = 2, nb = 3L,
                      out = double(length(masses)), count = length(masses)) {
  .C("informationDimension", as.double(x), as.integer(n), as.integer(m),
     as.double(masses), as.integer(count), as.double(r0), as.double(factor),
     as.integer(nb), boxStart = integer(nb * nb + 1), as.integer(refs), as.integer(w),
     as.integer(maxn), meanLogRadii = as.double(out), NAOK = TRUE, PACKAGE = PKG)$meanLogRadii
}

# Worked example: eight values, two reference vectors, both windows.
x <- c(0, 0.25, 0.5, 1, 2, 4, 8, 16)
check_equal("worked example w = 0", call_d1(x, 8, 1, 0.3, 2, 0, 100),
            (log10(1) + log10(0.75)) / 2, tolerance = 1e-14)
check_equal("worked example w = 1", call_d1(x, 8, 1, 0.3, 2, 1, 100, r0 = 0.01, factor = 1.3),
            (log10(1) + log10(1.75)) / 2, tolerance = 1e-14)

# Brute force on coarse random data (ties), several dimensions, windows and caps.
set.seed(11)
masses <- c(0, 0.05, 0.3, 0.7)
for (m in 1:3) for (w in c(0L, 3L)) for (maxn in c(4L, 10000L)) {
  n <- 80L
  refs <- 30L
  ps <- round(runif(n * m, -2, 2) * 4) / 4
  # The shared brute force takes the package's window (|i - j| >= w); d1's own
  # test is |i - j| > w.
  want <- sapply(masses, function(q) brute_d1(matrix(ps, n, m), q, refs, w + 1L, maxn))
  got <- call_info(ps, n, m, masses, refs, w, maxn, r0 = 0.05, factor = 1.5, nb = 7L)
  check_equal(sprintf("brute force m=%d w=%d cap=%d", m, w, maxn), got, want,
              tolerance = 1e-12)
  each <- sapply(masses, function(q) call_d1(ps, n, m, q, refs, w, maxn, r0 = 0.05,
                                             factor = 1.5, nb = 7L))
  check_equal(sprintf("each mass as d1 m=%d w=%d cap=%d", m, w, maxn), got, each)
}

# No estimate: NaN; no masses: the output is not written.
ps <- round(runif(100, -2, 2) * 4) / 4
check("no reference vectors", is.nan(call_d1(ps, 50, 2, 0.1, 0, 0, 10)))
check("radius factor 1", is.nan(call_d1(ps, 50, 2, 0.1, 10, 0, 10, factor = 1)))
check("mass 1 without cap", is.nan(call_d1(ps, 50, 2, 1, 50, 2, 10000)))
check("missing coordinate", is.nan(call_d1(replace(ps, 7, NA), 50, 2, 0.1, 10, 0, 10)))
check_equal("no masses", call_info(ps, 50, 2, 0.1, 10, 0, 10, out = c(-1, -2), count = 0),
            c(-1, -2))
finish()
