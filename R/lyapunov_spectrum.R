# The Lyapunov spectrum from data: local linear fits of the dynamics in the
# tangent space along the trajectory (Sano & Sawada 1985; Eckmann et al. 1986),
# QR reorthonormalisation after every fit, and the Kaplan-Yorke dimension.

lyapunov_spectrum <- function(x, dimension = NULL, delay = NULL, radius = NULL,
                              min_neighbours = NULL, time_steps = NULL, theiler_window = NULL,
                              max_references = 100000, boxes = NULL,
                              threads = getOption("chaosbox.threads", 2L), evolution) progress_shown({
  if (!missing(evolution)) time_steps <- renamed_argument(evolution, "evolution", "time_steps", missing(time_steps))
  input <- analysis_input(x, dimension, delay, needs_dimension = TRUE)
  x <- input$x
  dimension <- input$dimension
  delay <- input$delay
  threads <- check_threads(threads)
  dt <- sampling_step(x)
  if (is_series(x)) {
    series <- check_series(x, "x")
    if (is.null(dimension)) series_needs_dimension()
    dimension <- check_count(dimension, "dimension", min = 1)
    delay <- if (is.null(delay)) 1L else check_count(delay, "delay", min = 1)
    check_embeddable(length(series), dimension, delay, "x", min_vectors = 3)
    ps <- embed_checked(series, dimension, delay)
  } else {
    ps <- phase_space_of(x, dimension, delay, min_rows = 3)
    delay <- attr(ps, "delay")
    series <- NULL
  }
  ps <- strip_matrix(ps)
  storage.mode(ps) <- "double"
  check_finite_values(ps, "x")
  n <- nrow(ps)
  m <- ncol(ps)
  # By default one Jacobian per delay: for a flow sampled finely a fit over one
  # sample is dominated by the shift of the coordinates.
  evolution <- if (is.null(time_steps)) (if (is.null(delay)) 1L else as.integer(delay)) else
    check_count(time_steps, "time_steps", min = 1)
  if (evolution > n - 2) {
    stop_arg("time_steps", sprintf("(%d) is too large for %d vectors: it must be at most %d", evolution, n, n - 2))
  }
  min_neighbours <- if (is.null(min_neighbours)) max(10L, 2L * (m + 1L)) else
    check_count(min_neighbours, "min_neighbours", min = m + 1)
  max_references <- check_count(max_references, "max_references", min = 1)
  w <- resolve_theiler(theiler_window, if (is.null(series)) ps else series, max_window = n - 2)
  span <- data_span(ps)
  require_spread(span, "x")
  radius <- if (is.null(radius)) {
    default_radii(ps, n - evolution - 1, min_neighbours, w, span, threads)[1]
  } else {
    check_positive(radius, "radius")
  }
  check_quotients(ps, radius, "x", "radius")
  nb <- if (is.null(boxes)) default_boxes(n, span, radius) else check_boxes(boxes)
  doublings <- 5L
  bar <- native_progress(TRUE)
  on.exit(native_progress_close(bar))
  r <- .Call(C_chaosbox_lyapunov_spectrum, ps, nrow(ps), radius, doublings, min_neighbours,
             evolution, theiler_ge(w), nb, max_references, threads, bar)
  applied <- r[[2]][1]
  skipped <- r[[2]][2]
  references <- r[[2]][3]
  scale <- if (is.null(dt)) 1 else 1 / dt
  unit <- if (is.null(dt)) "per step" else "per time unit"
  exponents <- if (applied > 0) r[[1]] / (applied * evolution) * scale else rep(NA_real_, m)
  cp <- matrix(r[[4]], ncol = m + 2, byrow = TRUE)
  running <- cp[, -(1:2), drop = FALSE] / pmax(cp[, 2], 1) / evolution * scale
  running[cp[, 2] == 0, ] <- NA
  colnames(running) <- paste0("lambda", seq_len(m))
  note <- NULL
  verdict <- "estimated"
  if (applied == 0) {
    verdict <- "no fits"
    note <- "no reference vector had enough neighbours for a fit: increase `radius` or lower `min_neighbours`"
  } else if (skipped > 0.1 * references) {
    verdict <- "many skipped"
    note <- sprintf("%.0f%% of the reference vectors had no fit at radius up to %s: the exponents are doubtful",
                    100 * skipped / references, format(radius * 2^(doublings - 1), digits = 3))
  }
  if (is.null(dt)) {
    note <- c(note, "sampling step unknown: the exponents are per step (pass a ts or set a `dt` attribute for time units)")
  }
  structure(list(exponents = stats::setNames(exponents, paste0("lambda", seq_len(m))),
                 kaplan_yorke = kaplan_yorke(exponents), largest = exponents[1], unit = unit,
                 verdict = verdict, note = if (length(note)) paste(note, collapse = "; ") else NULL,
                 running = data.frame(references = cp[, 1], applied = cp[, 2], running),
                 references = references, applied = applied, skipped = skipped,
                 radius = radius, radii_used = stats::setNames(r[[3]], format(radius * 2^(seq_len(doublings) - 1), digits = 4)),
                 min_neighbours = min_neighbours, evolution = evolution, time_steps = evolution, vectors = n, dimension = m,
                 delay = delay, dt = dt, theiler_window = w),
            class = "chaosbox_spectrum")
})

# Kaplan-Yorke (Lyapunov) dimension: j + (lambda_1 + ... + lambda_j) / |lambda_{j+1}|
# with j the largest count whose partial sum is not negative; 0 when the
# largest exponent is negative, the number of exponents when no partial sum
# turns negative.
kaplan_yorke <- function(exponents) {
  l <- sort(exponents, decreasing = TRUE)
  if (!length(l) || anyNA(l)) return(NA_real_)
  s <- cumsum(l)
  if (s[1] < 0) return(0)
  j <- max(which(s >= 0))
  if (j == length(l)) return(as.double(j))
  j + s[j] / abs(l[j + 1])
}

print.chaosbox_spectrum <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("Lyapunov spectrum: %d vectors of dimension %d, %s of %d references fitted, radius %s, Theiler window %d",
              x$vectors, x$dimension, format(x$applied), x$references, format(x$radius, digits = digits),
              x$theiler_window))
  cat_wrapped(sprintf("verdict: %s", x$verdict))
  cat_wrapped(sprintf("exponents (%s): %s", x$unit, paste(format(x$exponents, digits = digits), collapse = "  ")))
  cat_wrapped(sprintf("Kaplan-Yorke dimension: %s", format(x$kaplan_yorke, digits = digits)))
  if (!is.null(x$note)) cat_wrapped(x$note)
  invisible(x)
}

summary.chaosbox_spectrum <- function(object, ...) {
  structure(list(object = object, table = as.data.frame(object)), class = "summary.chaosbox_spectrum")
}

print.summary.chaosbox_spectrum <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  o <- x$object
  print(o, digits = digits)
  ci <- confint(o)
  if (all(is.finite(ci))) {
    cat_wrapped(sprintf("95%% intervals (batch means along the trajectory): %s",
                paste(sprintf("%s .. %s", format(ci[, 1], digits = digits), format(ci[, 2], digits = digits)),
                      collapse = ", ")))
  }
  cat_wrapped(sprintf("sum of the exponents: %s %s; fits per radius: %s", format(sum(o$exponents), digits = digits),
              o$unit, paste(sprintf("%s: %s", names(o$radii_used), format(o$radii_used)), collapse = ", ")))
  # The last running values show how far the estimates have settled.
  run <- o$running
  half <- run[run$references >= max(run$references) / 2, -(1:2), drop = FALSE]
  if (nrow(half)) {
    spread <- apply(half, 2, function(v) diff(range(v, na.rm = TRUE)))
    cat_wrapped(sprintf("range of the running exponents over the second half: %s",
                paste(format(spread, digits = digits), collapse = "  ")))
  }
  invisible(x)
}

coef.chaosbox_spectrum <- function(object, ...) object$exponents

# Batch means: the trajectory cut into `batches` stretches of about equal
# length, one estimate per stretch, the interval t-based on their spread. It
# measures the statistical spread along the trajectory only, not the bias of
# the local fits.
confint.chaosbox_spectrum <- function(object, parm, level = 0.95, batches = 10, ...) {
  level <- check_level(level)
  batches <- check_count(batches, "batches", min = 2)
  m <- object$dimension
  names <- paste0("lambda", seq_len(m))
  out <- matrix(NA_real_, m, 2, dimnames = list(names, sprintf("%g %%", 100 * (0.5 + c(-1, 1) * level / 2))))
  run <- object$running
  applied <- c(0, run$applied)
  cum <- rbind(0, as.matrix(run[, -(1:2), drop = FALSE]) * run$applied)
  cum[!is.finite(cum)] <- 0
  cut <- unique(round(seq(1, length(applied), length.out = batches + 1)))
  if (length(cut) >= 3 && all(is.finite(object$exponents))) {
    da <- diff(applied[cut])
    keep <- da > 0
    est <- apply(cum[cut, , drop = FALSE], 2, diff)
    est <- matrix(est, ncol = m)[keep, , drop = FALSE] / da[keep]
    if (nrow(est) >= 2) {
      half <- stats::qt(0.5 + level / 2, nrow(est) - 1) * apply(est, 2, stats::sd) / sqrt(nrow(est))
      out[, 1] <- object$exponents - half
      out[, 2] <- object$exponents + half
    }
  }
  if (!missing(parm)) out <- out[parm, , drop = FALSE]
  out
}

as.data.frame.chaosbox_spectrum <- function(x, row.names = NULL, optional = FALSE, ...) {
  run <- x$running
  m <- x$dimension
  data.frame(references = rep(run$references, m),
             time = rep(run$references * x$evolution * (if (is.null(x$dt)) 1 else x$dt), m),
             exponent = rep(seq_len(m), each = nrow(run)),
             value = unlist(run[, -(1:2)], use.names = FALSE), row.names = row.names)
}

plot.chaosbox_spectrum <- function(x, which = "convergence", ...) {
  which <- check_choice(which, "which", "convergence", several_ok = TRUE)
  run <- x$running
  vals <- as.matrix(run[, -(1:2), drop = FALSE])
  tm <- run$references * x$evolution * (if (is.null(x$dt)) 1 else x$dt)
  fin <- vals[is.finite(vals)]
  graphics::plot(range(tm), if (length(fin)) range(fin, 0) else c(-1, 1), type = "n",
                 xlab = if (is.null(x$dt)) "steps along the trajectory" else "time along the trajectory",
                 ylab = paste("exponent,", x$unit), main = "Lyapunov spectrum: running estimates", ...)
  graphics::abline(h = 0, col = "grey70")
  graphics::mtext(sprintf("dimension %d, delay %s, Kaplan-Yorke dimension %s (%s)", x$dimension,
                          if (is.null(x$delay)) "unknown" else x$delay, format(signif(x$kaplan_yorke, 3)),
                          x$verdict), side = 3, line = 0.25, cex = 0.8, col = "firebrick")
  cols <- grDevices::hcl.colors(max(2, ncol(vals)), "Dark 3")[seq_len(ncol(vals))]
  for (k in seq_len(ncol(vals))) graphics::lines(tm, vals[, k], col = cols[k], lwd = 1.5)
  graphics::legend("right", bty = "n", col = cols, lwd = 1.5,
                   legend = sprintf("lambda%d = %s", seq_len(ncol(vals)), format(x$exponents, digits = 3)))
  invisible(x)
}
