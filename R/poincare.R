# Poincare section of a sampled trajectory: its crossings through the
# hyperplane normal . (y - point) = 0, linearly interpolated between the two
# samples on either side and split by direction (up: along the normal).

poincare_section <- function(x, point, normal, dimension = NULL, delay = NULL) {
  ps <- phase_space_of(x, dimension, delay, min_rows = 2)
  n <- nrow(ps)
  d <- ncol(ps)
  point <- check_plane_vector(point, "point", d)
  normal <- check_plane_vector(normal, "normal", d)
  if (all(normal == 0)) stop_arg("normal", "must not be all zero: it is the normal vector of the plane")
  native_check_scratch("poincareMap", "x", n = n, m = d)
  r <- .C(C_poincareMap, as.double(ps), as.integer(n), as.integer(d),
          crossingPoints = double(n * d), downCrossingPoints = double(n * d),
          upCrossingPoints = double(n * d), crossingTimes = double(n - 1),
          downCrossingTimes = double(n - 1), upCrossingTimes = double(n - 1),
          crossingCount = integer(1), downCrossingCount = integer(1),
          upCrossingCount = integer(1), point, normal)
  names_d <- colnames(ps)
  # Rows 1 .. count of a matrix with leading dimension n.
  take <- function(v, count) {
    out <- matrix(v, n, d)[seq_len(count), , drop = FALSE]
    colnames(out) <- names_d
    out
  }
  # Times are fractional row positions of x: 1-based, like R's rows.
  res <- structure(list(
    points = take(r$crossingPoints, r$crossingCount),
    times = r$crossingTimes[seq_len(r$crossingCount)] + 1,
    up = list(points = take(r$upCrossingPoints, r$upCrossingCount),
              times = r$upCrossingTimes[seq_len(r$upCrossingCount)] + 1),
    down = list(points = take(r$downCrossingPoints, r$downCrossingCount),
                times = r$downCrossingTimes[seq_len(r$downCrossingCount)] + 1),
    point = point, normal = normal, samples = n, dt = attr(ps, "dt")),
    class = "chaosbox_poincare")
  res$direction <- factor(ifelse(res$times %in% res$up$times, "up", "down"), levels = c("up", "down"))
  res
}

check_plane_vector <- function(v, arg, d) {
  if (!is_plain_numeric(v) || length(v) != d || !is.null(dim(v))) {
    stop_arg(arg, sprintf("must be a numeric vector of %d value%s, one per column of `x`; got ", d,
                          if (d == 1) "" else "s"), describe(v))
  }
  check_finite_values(v, arg)
  as.double(v)
}

print.chaosbox_poincare <- function(x, rows = 6, digits = 4, ...) {
  rows <- check_count(rows, "rows", min = 0)
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Poincare section of %d samples: %d crossings (%d up, %d down)",
                      x$samples, length(x$times), length(x$up$times), length(x$down$times)))
  cat_wrapped(paste0("plane through (", paste(format(x$point, digits = digits), collapse = ", "),
                     ") with normal (", paste(format(x$normal, digits = digits), collapse = ", "), ")"),
              indent = 2, exdent = 4)
  if (length(x$times) && rows > 0) {
    k <- utils::head(seq_along(x$times), rows)
    tab <- data.frame(time = signif(x$times[k], digits + 2), direction = x$direction[k],
                      signif(x$points[k, , drop = FALSE], digits))
    print(tab, row.names = FALSE)
    if (length(x$times) > rows) cat(sprintf("  ... %d more crossings\n", length(x$times) - rows))
  }
  invisible(x)
}

summary.chaosbox_poincare <- function(object, ...) {
  gaps <- diff(object$times)
  structure(list(title = sprintf("Poincare section of %d samples: %d crossings (%d up, %d down)",
                                 object$samples, length(object$times), length(object$up$times),
                                 length(object$down$times)),
                 return_times = if (length(gaps)) summary(gaps) else "no return times (fewer than two crossings)"),
            class = "summary.chaosbox_table")
}

as.data.frame.chaosbox_poincare <- function(x, row.names = NULL, optional = FALSE, ...) {
  pts <- as.data.frame(x$points)
  if (is.null(colnames(x$points))) names(pts) <- paste0("x", seq_len(ncol(x$points)))
  cbind(data.frame(time = x$times, direction = x$direction, row.names = row.names), pts)
}

plot.chaosbox_poincare <- function(x, which = "section", ...) {
  which <- check_choice(which, "which", "section", several_ok = TRUE)
  d <- ncol(x$points)
  labs <- if (is.null(colnames(x$points))) paste("coordinate", seq_len(d)) else colnames(x$points)
  if (!length(x$times)) {
    graphics::plot(0:1, 0:1, type = "n", axes = FALSE, xlab = labs[1],
                   ylab = if (d >= 2) labs[2] else "", main = "Poincare section", ...)
    graphics::box()
    empty_message("no crossing of the plane")
    return(invisible(x))
  }
  if (d >= 2) {
    all <- x$points[, 1:2, drop = FALSE]
    graphics::plot(all, type = "n", xlab = labs[1], ylab = labs[2], main = "Poincare section", ...)
    graphics::points(x$up$points[, 1], x$up$points[, 2], pch = 1, col = "steelblue")
    graphics::points(x$down$points[, 1], x$down$points[, 2], pch = 4, col = "firebrick")
  } else {
    graphics::plot(x$times, x$points[, 1], type = "n", xlab = "time (row)", ylab = labs[1],
                   main = "Poincare section", ...)
    graphics::points(x$up$times, x$up$points[, 1], pch = 1, col = "steelblue")
    graphics::points(x$down$times, x$down$points[, 1], pch = 4, col = "firebrick")
  }
  graphics::legend("topright", bty = "n", pch = c(1, 4), col = c("steelblue", "firebrick"),
                   legend = c(sprintf("up (%d)", length(x$up$times)),
                              sprintf("down (%d)", length(x$down$times))))
  invisible(x)
}
