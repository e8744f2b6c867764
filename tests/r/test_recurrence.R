# Host test: R reduces recurrence plots, given as neighbour lists, to their
# vertical, diagonal and recurrence histograms through .C.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(script_dir, "helpers.R"))

# Neighbour lists (0-based, ascending) -> N x C column-major int matrix + counts.
# Unused positions hold -1, which the routines never read.
neighbour_matrix <- function(lists) {
  n <- length(lists)
  counts <- lengths(lists)
  width <- max(1L, counts)
  m <- matrix(-1L, n, width)
  for (i in seq_len(n)) if (counts[i] > 0) m[i, seq_len(counts[i])] <- as.integer(lists[[i]])
  list(matrix = as.integer(m), counts = as.integer(counts), n = n)
}

vertical <- function(nm, minV) {
  .C("getVerticalHistogram", nm$matrix, nm$counts, as.integer(nm$n), as.integer(minV),
     verticalHistogram = rep(-7L, nm$n), PACKAGE = PKG)$verticalHistogram
}
diagonal <- function(nm, minD) {
  r <- .C("getDiagonalHistogramRecurrenceHistogram", nm$matrix, nm$counts, as.integer(nm$n),
          as.integer(minD), diagonalHistogram = rep(-7L, nm$n),
          recurrenceHistogram = rep(-7L, nm$n), PACKAGE = PKG)
  list(diagonal = r$diagonalHistogram, recurrence = r$recurrenceHistogram)
}
all_three <- function(nm, minV, minD) {
  r <- .C("getHistograms", nm$matrix, nm$counts, as.integer(nm$n), as.integer(minV),
          as.integer(minD), verticalHistogram = rep(-7L, nm$n),
          diagonalHistogram = rep(-7L, nm$n), recurrenceHistogram = rep(-7L, nm$n),
          PACKAGE = PKG)
  list(vertical = r$verticalHistogram, diagonal = r$diagonalHistogram,
       recurrence = r$recurrenceHistogram)
}

# The six-vector example.
six <- neighbour_matrix(list(c(1, 2), c(0, 2, 3), c(0, 1, 3), c(1, 2, 4), 3, integer(0)))
check_equal("six vectors: vertical, min 2", vertical(six, 2), c(0L, 4L, 0L, 0L, 0L, 0L))
check_equal("six vectors: vertical, min 1", vertical(six, 1), c(4L, 4L, 0L, 0L, 0L, 0L))
h <- diagonal(six, 2)
check_equal("six vectors: diagonal, min 2", h$diagonal, c(0L, 2L, 0L, 2L, 0L, 1L))
check_equal("six vectors: recurrence", h$recurrence, c(8L, 4L, 0L, 0L, 0L, 0L))
check_equal("six vectors: diagonal, min 3", diagonal(six, 3)$diagonal, c(0L, 0L, 0L, 2L, 0L, 1L))
check_equal("six vectors: diagonal, min 0 as min 1", diagonal(six, 0), diagonal(six, 1))
check_equal("six vectors: diagonal, min N", diagonal(six, 6)$diagonal, c(0L, 0L, 0L, 0L, 0L, 1L))
check_equal("six vectors: getHistograms",
            unlist(all_three(six, 2, 3)),
            unlist(list(vertical = vertical(six, 2), diagonal(six, 3))))

one <- neighbour_matrix(list(integer(0)))
check_equal("one vector", unlist(all_three(one, 1, 1)), c(0L, 1L, 0L))

# Random symmetric plots with diagonal stripes against a count on the matrix.
set.seed(11)
for (n in c(2L, 5L, 12L, 30L, 60L)) for (density in c(0.05, 0.3, 0.7)) {
  R <- matrix(runif(n * n) < density, n, n)
  for (s in seq_len(4)) {
    d <- sample.int(n - 1, 1)
    start <- sample.int(n - d, 1)
    len <- sample.int(n - d - start + 1, 1)
    idx <- start + seq_len(len) - 1
    R[cbind(idx, idx + d)] <- TRUE
  }
  R[lower.tri(R)] <- t(R)[lower.tri(R)]
  diag(R) <- FALSE
  nm <- neighbour_matrix(lapply(seq_len(n), function(i) which(R[i, ]) - 1L))
  for (minV in c(1L, 2L, 3L)) for (minD in c(1L, 2L, 4L, n)) {
    check_equal(sprintf("random plot n=%d density=%.2f minV=%d minD=%d", n, density, minV, minD),
                unlist(all_three(nm, minV, minD)), unlist(brute_histograms(R, minV, minD)))
  }
}
finish()
