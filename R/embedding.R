# Delay embedding (Takens 1981): vector i of dimension m and delay tau is
# (x[i], x[i + tau], ..., x[i + (m - 1) tau]), one row per vector, in time order.

delay_embed <- function(x, dimension = 2, delay = 1) {
  dt <- sampling_step(x)
  x <- check_series(x, "x", min_length = 1)
  dimension <- check_count(dimension, "dimension", min = 1)
  delay <- check_count(delay, "delay", min = 1)
  new_embedding(embed_checked(x, dimension, delay, "x"), delay, dt)
}

print.chaosbox_embedding <- function(x, rows = 6, digits = 4, ...) {
  rows <- check_count(rows, "rows", min = 0)
  digits <- check_digits(digits)
  delay <- attr(x, "delay", exact = TRUE)
  dt <- attr(x, "dt", exact = TRUE)
  cat_wrapped(sprintf("Phase space: %d vectors of dimension %d, delay %s, sampling step %s", nrow(x), ncol(x),
                      if (is.null(delay)) "unknown" else delay, if (is.null(dt)) "unknown" else format(dt)))
  if (rows > 0 && nrow(x) > 0) {
    k <- seq_len(min(rows, nrow(x)))
    print(signif(strip_matrix(x)[k, , drop = FALSE], digits))
    if (nrow(x) > rows) cat(sprintf("  ... %d more vectors\n", nrow(x) - rows))
  }
  invisible(x)
}

# Number of delay vectors of a series of length len, as a double so that no
# integer overflow can occur on the way.
vector_count <- function(len, dimension, delay) {
  as.double(len) - (as.double(dimension) - 1) * delay
}

check_embeddable <- function(len, dimension, delay, arg, min_vectors = 2) {
  n <- vector_count(len, dimension, delay)
  if (n < min_vectors) {
    stop_arg(arg, sprintf("is too short for dimension %d and delay %d: its %d samples give %s delay vector%s, ",
                          dimension, delay, len, format(max(n, 0)), if (n == 1) "" else "s"),
             sprintf("at least %d are needed (length >= %s)", min_vectors,
                     format((dimension - 1) * as.double(delay) + min_vectors, scientific = FALSE)))
  }
  n
}

embed_checked <- function(x, dimension, delay, arg = "x", min_vectors = 1) {
  n <- check_embeddable(length(x), dimension, delay, arg, min_vectors)
  if (n * dimension > .int_max) stop_arg(arg, "gives a phase space of more than 2^31 - 1 entries")
  n <- as.integer(n)
  idx <- rep(seq_len(n), dimension) + rep((seq_len(dimension) - 1L) * delay, each = n)
  out <- matrix(x[idx], n, dimension)
  attr(out, "delay") <- delay
  out
}
