# Transfer entropy (Schreiber 2000, PRL 85:461): how much the past of a source
# series tells about the next value of a target beyond what the target's own
# past (and the pasts of any conditioning series, Frenzel & Pompe 2007, PRL
# 99:204101) tells, in nats:
#
#   T(x -> y) = I(y[t + 1]; x-past | y-past, z-past),
#
# with the pasts (s[t], s[t - delay], ..., s[t - (d - 1) delay]) of
# target_dimension values for the target and source_dimension values for the
# source and each conditioning series. Estimated with the nearest-neighbour
# estimator of Kraskov, Stögbauer & Grassberger (2004, PRE 69:066138; maximum
# norm, `neighbours` joint neighbours, counts strictly inside the k-th
# neighbour's distance), or with histograms whose bins (equal width or equal
# count, per series, as mutual_information() cuts a series) hold the series'
# values. Both directions in one result, with surrogates of the source for
# significance and the effective transfer entropy (Marschinski & Kantz 2002,
# EPJ B 30:275): the estimate minus the surrogates' mean, which removes the
# estimator's bias at finite length.

# The columns of one direction: the target's next value, its past and the
# conditions' pasts, then the source's past, at the times t of every full past.
transfer_columns <- function(target, source, conditions, k, l, delay) {
  n <- length(target)
  first <- max(k - 1, l - 1) * as.double(delay) + 1
  times <- seq(first, n - 1)
  past <- function(s, d) shadow_manifold(s, times, d, delay)
  cond <- do.call(cbind, c(list(past(target, k)), lapply(conditions, past, d = l)))
  list(points = cbind(target[times + 1], cond, past(source, l)), future = 1L, condition = ncol(cond), source = l)
}

# Plug-in entropy of the joint symbols of the columns of an integer matrix.
binned_entropy <- function(b, bins) {
  code <- if (ncol(b) * log2(bins) <= 52) drop(b %*% bins^(seq_len(ncol(b)) - 1)) else
    do.call(paste, c(as.data.frame(b), sep = ":"))
  p <- tabulate(match(code, unique(code))) / nrow(b)
  -sum(p * log(p))
}

transfer_bins <- function(s, bins, binning) {
  if (binning == "equal_width") return(mi_bins(s, bins))
  as.integer(floor((rank(s, ties.method = "min") - 1) * bins / length(s)))
}

# One estimate for the columns `cols` (from transfer_columns()).
transfer_estimate <- function(cols, a, progress = FALSE) {
  if (a$method == "binned") {
    b <- cols$points
    f <- seq_len(cols$future)
    c <- cols$future + seq_len(cols$condition)
    s <- cols$future + cols$condition + seq_len(cols$source)
    h <- function(j) binned_entropy(b[, j, drop = FALSE], a$bins)
    return(list(value = h(c(f, c)) + h(c(c, s)) - h(c) - h(c(f, c, s)), tied = 0L))
  }
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  r <- .Call(C_chaosbox_transfer_entropy, cols$points, nrow(cols$points), cols$future, cols$condition, cols$source,
             as.integer(a$neighbours), as.integer(a$theiler_window), as.integer(a$threads), bar)
  list(value = r[[1]], tied = r[[2]])
}

check_conditions <- function(z, n) {
  if (is.null(z)) return(list())
  cols <- if (is.data.frame(z)) as.list(z) else if (is.matrix(z)) lapply(seq_len(ncol(z)), function(j) z[, j]) else list(z)
  lapply(seq_along(cols), function(j) {
    s <- check_series(cols[[j]], "z")
    if (length(s) != n) stop_arg("z", sprintf("must have the length of `x` (%d samples); column %d has %d", n, j, length(s)))
    s
  })
}

transfer_entropy <- function(x, y, z = NULL, method = c("ksg", "binned"), target_dimension = 1, source_dimension = 1,
                             delay = NULL, neighbours = 4, bins = 8, binning = c("equal_width", "equal_count"),
                             theiler_window = NULL, n_surrogates = 99,
                             surrogate_method = c("iaaft", "aaft", "phase", "shuffle", "seasonal", "twin"), period = NULL,
                             seed = NULL, threads = getOption("chaosbox.threads", 2L)) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  y <- check_analysis_series(y, "y", min_length = 4)
  if (length(x) != length(y)) {
    stop_arg("y", sprintf("must have the length of `x` (%d samples, at the same times); got %d", length(x), length(y)))
  }
  conditions <- check_conditions(z, length(x))
  method <- check_choice(method, "method", c("ksg", "binned"))
  k <- check_count(target_dimension, "target_dimension", min = 1, max = 100)
  l <- check_count(source_dimension, "source_dimension", min = 1, max = 100)
  delay <- check_count(if (is.null(delay)) 1 else delay, "delay", min = 1)
  rows <- length(x) - 1 - max(k - 1, l - 1) * as.double(delay)
  if (method == "ksg") {
    if (!missing(bins)) stop_arg("bins", "is for the binned estimator: give `method = \"binned\"` or leave it out")
    if (!missing(binning)) stop_arg("binning", "is for the binned estimator: give `method = \"binned\"` or leave it out")
    nb <- check_count(neighbours, "neighbours", min = 1, max = 1000)
    binning <- NULL
  } else {
    if (!missing(neighbours)) stop_arg("neighbours", "is for the nearest-neighbour estimator: give `method = \"ksg\"` or leave it out")
    bins <- check_count(bins, "bins", min = 2, max = 1000)
    binning <- check_choice(binning, "binning", c("equal_width", "equal_count"))
    nb <- NULL
  }
  min_rows <- if (method == "ksg") 2 * nb + 2 else 2 * bins
  if (rows < min_rows) {
    stop_arg("x", sprintf("is too short for these pasts (dimensions %d and %d, delay %d): its %d samples leave %s vectors, at least %d are needed",
                          k, l, delay, length(x), format(max(rows, 0)), min_rows))
  }
  w <- if (method == "ksg") coupling_theiler(theiler_window, x, y, max_window = max(0, (rows - nb - 1) %/% 2)) else {
    if (!is.null(theiler_window)) stop_arg("theiler_window", "is for the nearest-neighbour estimator: the binned one counts every pair")
    0L
  }
  n_surrogates <- check_count(n_surrogates, "n_surrogates", min = 0, max = 1e6)
  surrogate_method <- check_choice(surrogate_method, "surrogate_method", coupling_surrogate_methods)
  period <- check_period(period, surrogate_method, length(x))
  seed <- check_seed(seed)
  threads_given <- !missing(threads)
  threads <- check_threads(threads)
  width <- 1 + k + l * (1 + length(conditions))
  # Memory: the vectors, the joint neighbour search (its index and distances,
  # its tree) and the three counting trees (their points and boxes).
  check_memory(8 * rows * (10 * width + 2 * (nb %||% 0) + 2), "x", "the vectors and the scratch of the transfer entropy")
  a <- list(method = method, neighbours = nb, bins = bins, binning = binning, theiler_window = w, threads = threads)
  series <- list(x = x, y = y)
  if (method == "binned") {
    # Bins of every series once, over its whole range, before the pasts are cut.
    series <- lapply(series, transfer_bins, bins = bins, binning = binning)
    conditions <- lapply(conditions, transfer_bins, bins = bins, binning = binning)
  }
  pairs <- list(x_to_y = c(source = "x", target = "y"), y_to_x = c(source = "y", target = "x"))
  draws <- if (n_surrogates > 0) with_seed(seed, function() sample.int(.int_max, 2L)) else integer(0)
  notes <- character(0)
  results <- lapply(seq_along(pairs), function(d) {
    p <- pairs[[d]]
    cols <- transfer_columns(series[[p["target"]]], series[[p["source"]]], conditions, k, l, delay)
    est <- transfer_estimate(cols, a, progress = TRUE)
    value <- est$value
    if (est$tied > 0) {
      share <- est$tied / nrow(cols$points)
      if (share > 0.01) {
        notes <<- c(notes, sprintf("%s: %d of %d vectors have %d neighbours at distance 0 (repeated values): the nearest-neighbour estimate is refused; use method = \"binned\", or add noise below the resolution",
                                   names(pairs)[d], est$tied, nrow(cols$points), nb))
        value <- NA_real_
      } else {
        notes <<- c(notes, sprintf("%s: %d vectors with %d neighbours at distance 0 (repeated values) are left out", names(pairs)[d], est$tied, nb))
      }
    }
    null <- NULL
    if (n_surrogates > 0 && !is.na(value)) {
      src <- if (method == "binned") list(x = x, y = y)[[p["source"]]] else series[[p["source"]]]
      columns <- coupling_surrogates(src, n_surrogates, surrogate_method, period, draws[d], threads,
                                     max(2L, l), delay)
      one <- function(s, target, conditions, k, l, delay, a, binned, threads, threads_given) {
        a$threads <- internal("worker_threads")(threads, threads_given)
        if (binned) s <- internal("transfer_bins")(s, a$bins, a$binning)
        internal("transfer_estimate")(internal("transfer_columns")(target, s, conditions, k, l, delay), a)$value
      }
      null <- unlist(chaosbox_lapply(columns, one, target = series[[p["target"]]], conditions = conditions, k = k, l = l,
                                     delay = delay, a = a, binned = method == "binned", threads = threads,
                                     threads_given = threads_given, seed = FALSE))
    }
    list(value = value, null = null, rows = nrow(cols$points))
  })
  names(results) <- names(pairs)
  table <- do.call(rbind, lapply(names(results), function(d) {
    r <- results[[d]]
    has <- !is.null(r$null)
    data.frame(direction = d, te = r$value, effective = if (has) r$value - mean(r$null) else NA_real_,
               null_mean = if (has) mean(r$null) else NA_real_, null_sd = if (has) stats::sd(r$null) else NA_real_,
               p_value = if (has) (1 + sum(r$null >= r$value)) / (length(r$null) + 1) else NA_real_,
               vectors = r$rows, stringsAsFactors = FALSE)
  }))
  structure(list(table = table, estimate = stats::setNames(table$te, table$direction),
                 null = lapply(results, `[[`, "null"), method = method, neighbours = nb, bins = if (method == "binned") bins else NULL,
                 binning = binning, target_dimension = k, source_dimension = l, delay = delay, conditions = length(conditions),
                 theiler_window = w, n_surrogates = n_surrogates, surrogate_method = if (n_surrogates > 0) surrogate_method else NULL,
                 period = period, length = length(x), dt = dt, note = if (length(notes)) notes else NULL),
            class = "chaosbox_transfer_entropy")
}

`%||%` <- function(a, b) if (is.null(a)) b else a

transfer_label <- function(x) {
  how <- if (x$method == "ksg") sprintf("nearest-neighbour estimator, %d neighbours, Theiler window %d", x$neighbours, x$theiler_window) else
    sprintf("%d %s bins", x$bins, sub("_", "-", x$binning))
  sprintf("Transfer entropy (nats): %s; pasts of %d (target) and %d (source%s) values, delay %d",
          how, x$target_dimension, x$source_dimension, if (x$conditions) sprintf(" and %d conditions", x$conditions) else "", x$delay)
}

print.chaosbox_transfer_entropy <- function(x, digits = 3, ...) {
  digits <- check_digits(digits)
  cat_wrapped(transfer_label(x))
  for (i in seq_len(nrow(x$table))) {
    r <- x$table[i, ]
    cat_wrapped(sprintf("%s: %s%s", sub("_to_", " -> ", r$direction), format(r$te, digits = digits),
                        if (is.na(r$p_value)) "" else sprintf(" (effective %s; p = %s against %d %s surrogates of the source)",
                                                               format(r$effective, digits = digits), format(r$p_value, digits = digits),
                                                               x$n_surrogates, x$surrogate_method)), 2)
  }
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

summary.chaosbox_transfer_entropy <- function(object, ...) {
  structure(list(label = transfer_label(object), table = object$table, note = object$note),
            class = "summary.chaosbox_transfer_entropy")
}

print.summary.chaosbox_transfer_entropy <- function(x, digits = 3, ...) {
  cat_wrapped(x$label)
  print(x$table, row.names = FALSE, digits = digits)
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

coef.chaosbox_transfer_entropy <- function(object, ...) object$estimate

as.data.frame.chaosbox_transfer_entropy <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  out$method <- x$method
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

plot.chaosbox_transfer_entropy <- function(x, which = c("x_to_y", "y_to_x"), ...) {
  which <- check_choice(which, "which", c("x_to_y", "y_to_x"), several_ok = TRUE)
  if (length(which) > 1) {
    old <- panel_layout(1, length(which))
    on.exit(graphics::par(old))
  }
  for (d in which) {
    r <- x$table[x$table$direction == d, ]
    null <- x$null[[d]]
    main <- sprintf("Transfer entropy %s", sub("_to_", " -> ", d))
    if (is.null(null)) {
      graphics::plot(1, r$te, pch = 19, col = "firebrick", xaxt = "n", xlab = "", ylab = "transfer entropy (nats)", main = main, ...)
      next
    }
    rng <- range(c(null, r$te), na.rm = TRUE)
    breaks <- if (diff(rng) > 0) pretty(rng, n = max(10, min(40, length(null) %/% 3))) else rng[1] + c(-0.5, 0.5)
    graphics::hist(null, breaks = breaks, col = "grey85", border = "white", xlab = "transfer entropy (nats)",
                   main = main, ...)
    graphics::abline(v = r$te, col = "firebrick", lwd = 2)
    graphics::legend("topright", legend = sprintf("observed, p = %s", format(r$p_value, digits = 3)), col = "firebrick",
                     lwd = 2, bty = "n")
  }
  invisible(x)
}
