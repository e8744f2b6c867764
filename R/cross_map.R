# Convergent cross mapping (Sugihara et al. 2012, Science 338:496): whether
# the shadow manifold of one series carries the other's values, and whether
# that skill rises as the library of the manifold's points grows. When x
# drives y, y's manifold holds information about x, so x is estimated well
# from y's manifold ("y cross-maps x"), the better the denser the library.
# Both directions are formed in one call, from the same libraries.
#
# The manifold of a series s is the delay vectors (s[t], s[t - delay], ...,
# s[t - (dimension - 1) delay]); the value estimated from the vector at time
# t is the other series at t + tp. Estimates by simplex projection (the
# dimension + 1 nearest library vectors, Euclidean distance, weights
# exp(-d / d1) with d1 the nearest distance, as Sugihara et al. define them)
# or by S-map weights (a weighted linear fit
# over the whole library, weights exp(-theta d / mean d)), every time t
# estimated from a library that leaves out the vectors within the Theiler
# window of t (and t itself). The skill of a library is the correlation rho of
# the estimates with the values over all times.

coupling_directions <- c("x_to_y", "y_to_x")

# The delay vectors of s at `times` (columns s[t], s[t - delay], ...).
shadow_manifold <- function(s, times, dimension, delay) {
  lags <- (seq_len(dimension) - 1L) * delay
  matrix(s[outer(times, lags, `-`)], length(times), dimension)
}

# The common times of both manifolds and their targets, and the manifolds.
cross_map_setup <- function(x, y, dimension, delay, tp) {
  n <- length(x)
  first <- max((dimension - 1) * as.double(delay) + 1, 1 - tp)
  last <- min(n, n - tp)
  rows <- last - first + 1
  list(times = if (rows >= 1) seq(first, last) else integer(0), rows = max(rows, 0))
}

# The Theiler window of a pair: the user's, or the larger of the two series'
# default windows (each the first lag at which its autocorrelation falls
# below 1/e).
coupling_theiler <- function(theiler_window, x, y, max_window) {
  if (!is.null(theiler_window)) return(resolve_theiler(theiler_window, x, max_window))
  max(default_theiler(x, max_window), default_theiler(y, max_window))
}

check_library_sizes <- function(library_sizes, rows, minimum) {
  if (is.null(library_sizes)) {
    lo <- min(rows, max(minimum, 10L))
    return(unique(as.integer(round(seq(lo, rows, length.out = 10)))))
  }
  if (!is_plain_numeric(library_sizes) || length(library_sizes) < 1 || anyNA(library_sizes) ||
      any(!is.finite(library_sizes)) || any(library_sizes != round(library_sizes)) ||
      anyDuplicated(library_sizes) || is.unsorted(library_sizes)) {
    stop_arg("library_sizes", "must be distinct whole numbers in increasing order; got ", describe(library_sizes))
  }
  if (library_sizes[1] < minimum || library_sizes[length(library_sizes)] > rows) {
    stop_arg("library_sizes", sprintf("must lie between %d (enough vectors for the estimates) and %d (the vectors with a target); got %s .. %s",
                                      minimum, rows, format(library_sizes[1]), format(library_sizes[length(library_sizes)])))
  }
  as.integer(library_sizes)
}

# The skill of every library for estimating `target` from `manifold`:
# a data frame (library_size, library, rho, mae, rmse, estimated).
native_cross_map <- function(manifold, target, setup, progress = FALSE) {
  bar <- native_progress(progress)
  on.exit(native_progress_close(bar))
  r <- .Call(C_chaosbox_cross_map, manifold, nrow(manifold), as.double(target), as.integer(setup$theiler_window),
             if (setup$method == "simplex") 0L else 1L, as.integer(setup$neighbours), as.double(setup$theta),
             setup$library_sizes, as.integer(setup$n_libraries), as.integer(setup$random),
             setup$seeds, as.integer(setup$threads), bar)
  per <- if (setup$random) setup$n_libraries else 1L
  data.frame(library_size = rep(setup$library_sizes, each = per), library = rep(seq_len(per), length(setup$library_sizes)),
             rho = r[[1]], mae = r[[2]], rmse = r[[3]], estimated = r[[4]])
}

# Surrogates of a series for the significance of cross maps and transfer
# entropy: the package's surrogates(), or seasonal surrogates (Deyle et al.
# 2016, PNAS 113:1209): the mean cycle of the given period plus the
# anomalies from it in random order.
coupling_surrogate_methods <- c("iaaft", "aaft", "phase", "shuffle", "seasonal", "twin")

coupling_surrogates <- function(s, n_surrogates, method, period, seed, threads, dimension = 2L, delay = 1L) {
  if (method == "twin") return(twin_surrogates(s, n_surrogates, dimension, delay, seed, threads))
  if (method == "seasonal") {
    phase <- (seq_along(s) - 1L) %% period + 1L
    cycle <- as.double(tapply(s, phase, mean))[phase]
    anomaly <- s - cycle
    columns <- with_seed(seed, function() lapply(seq_len(n_surrogates), function(i) cycle + anomaly[sample.int(length(s))]))
    return(columns)
  }
  seeds <- surrogate_seeds(n_surrogates, seed)
  a <- check_surrogate_args(method, 0, 1000)
  sur <- native_surrogates(s, a, seeds, threads, progress = FALSE)
  lapply(seq_len(n_surrogates), function(i) sur$series[, i])
}

# Twin surrogates (Thiel, Romano, Kurths, Rolfs & Kliem 2006, Europhys. Lett.
# 75:535): delay vectors (dimension, delay) with the same neighbourhood in the
# recurrence plot (maximum norm, the radius at which about 5 % of the pairs
# recur; every vector its own neighbour) are twins. A surrogate starts at a
# random vector and steps, again and again, to the successor of a twin of the
# current vector drawn at random (the vector itself among them), its values
# the series at the vectors' last coordinates; at the last vector it starts
# afresh at a random one. Surrogates keep the attractor's local dynamics
# (periodic records their cycle) and lose everything that ties them to
# another series. Cost: the recurrence plot's lists, and a loop in R over
# the samples of every surrogate.
twin_surrogates <- function(s, n_surrogates, dimension, delay, seed, threads, rate = 0.05) {
  n <- length(s)
  times <- seq((dimension - 1) * delay + 1, n)
  ps <- shadow_manifold(s, times, dimension, delay)
  m <- nrow(ps)
  if (m < 4) stop_arg("x", "is too short for twin surrogates of this dimension and delay")
  check_memory(4 * as.double(m) * m * rate * 2, "n_surrogates", "the recurrence lists of twin surrogates")
  lists <- native_recurrence_lists(ps, radius_for_rate(ps, rate), theiler_window = 0L, threads = threads, form = "compact")
  owner <- rep.int(seq_len(m), lists$lengths)
  members <- split(c(lists$index, seq_len(m)), c(owner, seq_len(m)))
  keys <- vapply(members, function(v) paste(sort.int(v), collapse = ","), character(1))
  group <- match(keys, unique(keys))
  twins <- split(seq_len(m), group)[as.character(group)]
  values <- s[times]
  with_seed(seed, function() {
    lapply(seq_len(n_surrogates), function(k) {
      out <- numeric(n)
      i <- sample.int(m, 1)
      for (t in seq_len(n)) {
        out[t] <- values[i]
        tw <- twins[[i]]
        j <- if (length(tw) > 1) tw[sample.int(length(tw), 1)] else i
        i <- if (j < m) j + 1L else sample.int(m, 1)
      }
      out
    })
  })
}

check_period <- function(period, method, n) {
  if (method != "seasonal") {
    if (!is.null(period)) stop_arg("period", "is used by seasonal surrogates only: give `surrogate_method = \"seasonal\"` or leave it out")
    return(NULL)
  }
  if (is.null(period)) stop_arg("period", "is needed by seasonal surrogates: give the length of the cycle in samples (12 for monthly data)")
  period <- check_count(period, "period", min = 2)
  if (period > n %/% 2) stop_arg("period", sprintf("(%d) must leave at least two cycles in the %d samples", period, n))
  period
}

cross_map <- function(x, y, library_sizes = NULL, dimension = 2, delay = NULL, tp = 0,
                      method = c("simplex", "smap"), neighbours = NULL, theta = 1,
                      libraries = c("random", "sequential"), n_libraries = 100,
                      theiler_window = NULL, n_surrogates = 99,
                      surrogate_method = c("iaaft", "aaft", "phase", "shuffle", "seasonal", "twin"),
                      period = NULL, seed = NULL, threads = getOption("chaosbox.threads", 2L)) {
  dt <- sampling_step(x)
  x <- check_analysis_series(x, "x", min_length = 4)
  y <- check_analysis_series(y, "y", min_length = 4)
  if (length(x) != length(y)) {
    stop_arg("y", sprintf("must have the length of `x` (%d samples, at the same times); got %d", length(x), length(y)))
  }
  dimension <- check_count(dimension, "dimension", min = 1, max = 1000)
  delay <- check_count(if (is.null(delay)) 1 else delay, "delay", min = 1)
  if (!is_plain_numeric(tp) || length(tp) != 1 || !is.finite(tp) || tp != round(tp) || abs(tp) > length(x)) {
    stop_arg("tp", "must be a single whole number (negative too) smaller in size than the series; got ", describe(tp))
  }
  tp <- as.integer(tp)
  method <- check_choice(method, "method", c("simplex", "smap"))
  libraries <- check_choice(libraries, "libraries", c("random", "sequential"))
  random <- libraries == "random"
  k <- if (method == "smap") 1L else if (is.null(neighbours)) dimension + 1L else check_count(neighbours, "neighbours", min = 1, max = 1e6)
  if (method == "smap") {
    if (!is.null(neighbours)) stop_arg("neighbours", "is for simplex weights: the S-map fits over the whole library")
    theta <- check_positive(theta, "theta", allow_zero = TRUE)
  } else if (!missing(theta)) {
    stop_arg("theta", "is for S-map weights: give `method = \"smap\"` or leave it out")
  }
  if (!random && !missing(n_libraries)) {
    stop_arg("n_libraries", "is for random libraries: sequential ones are one library of each size")
  }
  n_libraries <- if (random) check_count(n_libraries, "n_libraries", min = 1, max = 1e6) else 1L
  n_surrogates <- check_count(n_surrogates, "n_surrogates", min = 0, max = 1e6)
  surrogate_method <- check_choice(surrogate_method, "surrogate_method", coupling_surrogate_methods)
  period <- check_period(period, surrogate_method, length(x))
  seed <- check_seed(seed)
  threads_given <- !missing(threads)
  threads <- check_threads(threads)
  setup <- cross_map_setup(x, y, dimension, delay, tp)
  rows <- setup$rows
  minimum <- if (method == "smap") dimension + 2L else k + 1L
  if (rows < minimum + 1) {
    stop_arg("x", sprintf("is too short for dimension %d, delay %d and tp %d: its %d samples leave %d vectors with a target, at least %d are needed",
                          dimension, delay, tp, length(x), rows, minimum + 1))
  }
  w <- coupling_theiler(theiler_window, x, y, max_window = max(0, (rows - minimum) %/% 2))
  library_sizes <- check_library_sizes(library_sizes, rows, minimum + max(2L * w - 1L, 1L))
  libs <- length(library_sizes) * n_libraries
  # Memory: the manifolds here (check_memory() triples them for the copies),
  # and, counted once, what the native side says its plan and scratch take.
  native_bytes <- .Call(C_chaosbox_cross_map_bytes, as.integer(rows), dimension, if (method == "simplex") 0L else 1L,
                        as.integer(k), library_sizes, as.integer(random), as.integer(threads))
  check_memory(16 * as.double(rows) * (dimension + 1) + native_bytes / 3, "x", "the manifolds and the scratch of the cross map")
  draws <- with_seed(seed, function() {
    list(libraries = if (random) sample.int(.int_max, libs, replace = TRUE) else integer(0),
         surrogates = if (n_surrogates > 0) sample.int(.int_max, 2L) else integer(0))
  })
  times <- setup$times
  mx <- shadow_manifold(x, times, dimension, delay)
  my <- shadow_manifold(y, times, dimension, delay)
  settings <- list(theiler_window = w, method = method, neighbours = k, theta = if (method == "smap") theta else 0,
                   library_sizes = library_sizes, n_libraries = n_libraries, random = random,
                   seeds = draws$libraries, threads = threads)
  # x_to_y: x estimated from y's manifold (y cross-maps x); y_to_x the reverse.
  per_library <- rbind(cbind(direction = "x_to_y", native_cross_map(my, x[times + tp], settings, TRUE), stringsAsFactors = FALSE),
                       cbind(direction = "y_to_x", native_cross_map(mx, y[times + tp], settings, TRUE), stringsAsFactors = FALSE))
  table <- cross_map_table(per_library)
  null <- NULL
  if (n_surrogates > 0) {
    # Surrogates of the driver in question: of x for x_to_y, of y for y_to_x,
    # each cross-mapped at every library size from the same libraries.
    causes <- list(x_to_y = list(series = x, manifold = my), y_to_x = list(series = y, manifold = mx))
    null <- lapply(seq_along(causes), function(d) {
      cause <- causes[[d]]
      columns <- coupling_surrogates(cause$series, n_surrogates, surrogate_method, period, draws$surrogates[d], threads,
                                     dimension, delay)
      sweep <- function(s, manifold, times, tp, settings, threads, threads_given) {
        settings$threads <- internal("worker_threads")(threads, threads_given)
        r <- internal("native_cross_map")(manifold, s[times + tp], settings)
        as.double(tapply(r$rho, r$library_size, mean))
      }
      values <- chaosbox_lapply(columns, sweep, manifold = cause$manifold, times = times, tp = tp,
                                settings = settings, threads = threads, threads_given = threads_given, seed = FALSE)
      matrix(unlist(values), ncol = length(library_sizes), byrow = TRUE)
    })
    names(null) <- coupling_directions
  }
  convergence <- cross_map_convergence(per_library, table, null, random)
  estimate <- stats::setNames(table$rho[table$library_size == max(library_sizes)], table$direction[table$library_size == max(library_sizes)])
  notes <- character(0)
  if (anyNA(per_library$rho)) notes <- c(notes, "some libraries give no skill (rho NA): too few estimates, or estimates without spread")
  structure(list(table = table, libraries = per_library, estimate = estimate[coupling_directions], convergence = convergence,
                 null = null, dimension = dimension, delay = delay, tp = tp, method = method, neighbours = if (method == "simplex") k else NULL,
                 theta = if (method == "smap") theta else NULL, sampling = libraries, n_libraries = n_libraries,
                 theiler_window = w, n_surrogates = n_surrogates, surrogate_method = if (n_surrogates > 0) surrogate_method else NULL,
                 period = period, vectors = rows, length = length(x), dt = dt, note = if (length(notes)) notes else NULL),
            class = "chaosbox_cross_map")
}

# Mean, spread and 2.5 % / 97.5 % quantiles of rho over the libraries of each
# size, per direction.
cross_map_table <- function(per_library) {
  keys <- unique(per_library[, c("direction", "library_size")])
  rows <- lapply(seq_len(nrow(keys)), function(i) {
    r <- per_library[per_library$direction == keys$direction[i] & per_library$library_size == keys$library_size[i], ]
    q <- if (all(is.na(r$rho))) c(NA_real_, NA_real_) else stats::quantile(r$rho, c(0.025, 0.975), na.rm = TRUE, names = FALSE)
    data.frame(direction = keys$direction[i], library_size = keys$library_size[i], rho = mean(r$rho, na.rm = TRUE),
               rho_sd = if (nrow(r) > 1) stats::sd(r$rho, na.rm = TRUE) else NA_real_, rho_lower = q[1], rho_upper = q[2],
               mae = mean(r$mae, na.rm = TRUE), rmse = mean(r$rmse, na.rm = TRUE), libraries = nrow(r),
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  out$rho[is.nan(out$rho)] <- NA_real_
  out
}

# The convergence verdict of each direction. With random libraries, the skill
# at the largest size against the libraries of the smallest: p_convergence =
# (1 + #{smallest-size libraries with rho >= the mean rho at the largest}) /
# (libraries + 1); with sequential ones, Kendall's rank correlation of rho
# with the library size (one-sided). With surrogates, p_surrogate = (1 +
# #{surrogates with mean rho at the largest size >= the series'}) /
# (surrogates + 1). "converging": rho rises, p_convergence < 0.05 and (with
# surrogates) p_surrogate < 0.05.
cross_map_convergence <- function(per_library, table, null, random) {
  out <- lapply(coupling_directions, function(d) {
    t <- table[table$direction == d, ]
    r <- per_library[per_library$direction == d, ]
    lo <- t$rho[1]
    hi <- t$rho[nrow(t)]
    p_conv <- NA_real_
    if (!is.na(hi) && !is.na(lo) && nrow(t) > 1) {
      if (random) {
        smallest <- r$rho[r$library_size == t$library_size[1]]
        smallest <- smallest[!is.na(smallest)]
        p_conv <- (1 + sum(smallest >= hi)) / (length(smallest) + 1)
      } else if (nrow(t) >= 3 && !anyNA(t$rho)) {
        p_conv <- suppressWarnings(stats::cor.test(t$library_size, t$rho, method = "kendall", alternative = "greater")$p.value)
      }
    }
    p_sur <- NA_real_
    if (!is.null(null) && !is.na(hi)) {
      last <- null[[d]][, ncol(null[[d]])]
      p_sur <- (1 + sum(last >= hi, na.rm = TRUE)) / (length(last) + 1)
    }
    verdict <- if (is.na(p_conv) || is.na(hi)) "undefined" else
      if (hi > lo && p_conv <= 0.05 && (is.na(p_sur) || p_sur <= 0.05)) "converging" else "not converging"
    if (verdict == "converging" && is.null(null)) verdict <- "converging (no surrogate test)"
    data.frame(direction = d, rho_smallest = lo, rho_largest = hi, rise = hi - lo, p_convergence = p_conv,
               p_surrogate = p_sur, verdict = verdict, stringsAsFactors = FALSE)
  })
  do.call(rbind, out)
}

direction_label <- function(d) {
  c(x_to_y = "x -> y (x estimated from y's manifold)", y_to_x = "y -> x (y estimated from x's manifold)")[d]
}

# Which coupling is the stronger: of two converging directions, the one with
# the higher skill at the largest library when the gap exceeds twice the
# larger spread (standard deviation over random libraries) of the skill at
# the middle library size; a direction that converges alone when the other
# does not. NA otherwise (no clear difference, or sequential libraries whose
# spread is unknown).
stronger_direction <- function(convergence, table = NULL) {
  ok <- grepl("^converging", convergence$verdict)
  if (!any(ok)) return(NA_character_)
  if (sum(ok) == 1) return(convergence$direction[ok])
  if (is.null(table)) return(NA_character_)
  sizes <- sort(unique(table$library_size))
  mid <- sizes[ceiling(length(sizes) / 2)]
  spread <- max(table$rho_sd[table$library_size == mid])
  gap <- abs(diff(convergence$rho_largest))
  if (is.na(spread) || !(gap > 2 * spread)) return(NA_character_)
  convergence$direction[which.max(convergence$rho_largest)]
}

print.chaosbox_cross_map <- function(x, digits = 3, ...) {
  digits <- check_digits(digits)
  how <- if (x$method == "simplex") sprintf("simplex, %d neighbours", x$neighbours) else sprintf("S-map, theta %s", format(x$theta))
  cat_wrapped(sprintf("Convergent cross mapping: %d vectors (dimension %d, delay %d, tp %d), %s, %s libraries%s, Theiler window %d",
                      x$vectors, x$dimension, x$delay, x$tp, how, x$sampling,
                      if (x$sampling == "random") sprintf(" (%d per size)", x$n_libraries) else "", x$theiler_window))
  for (i in seq_len(nrow(x$convergence))) {
    cv <- x$convergence[i, ]
    cat_wrapped(sprintf("%s: rho %s at library size %d (%s at %d); %s%s", direction_label(cv$direction),
                        format(cv$rho_largest, digits = digits), max(x$table$library_size),
                        format(cv$rho_smallest, digits = digits), min(x$table$library_size), cv$verdict,
                        if (is.na(cv$p_surrogate)) "" else sprintf(", surrogate p = %s", format(cv$p_surrogate, digits = digits))), 2)
  }
  s <- stronger_direction(x$convergence, x$table)
  cat_wrapped(sprintf("stronger coupling: %s", if (is.na(s)) "no clear difference" else sub(" \\(.*", "", direction_label(s))), 2)
  if (x$n_surrogates == 0) cat_wrapped("no surrogate test (n_surrogates = 0)", 2)
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

summary.chaosbox_cross_map <- function(object, ...) {
  structure(list(table = object$table, convergence = object$convergence, stronger = stronger_direction(object$convergence, object$table),
                 n_surrogates = object$n_surrogates, surrogate_method = object$surrogate_method, note = object$note),
            class = "summary.chaosbox_cross_map")
}

print.summary.chaosbox_cross_map <- function(x, digits = 3, ...) {
  cat_wrapped("Convergent cross mapping: skill per library size (mean and 2.5-97.5 % range over libraries)")
  print(x$table, row.names = FALSE, digits = digits)
  cat("\n")
  cat_wrapped(sprintf("Convergence%s:", if (x$n_surrogates > 0) sprintf(" and %d %s surrogates of the driver", x$n_surrogates, x$surrogate_method) else ""))
  print(x$convergence, row.names = FALSE, digits = digits)
  cat_wrapped(sprintf("stronger coupling: %s", if (is.na(x$stronger)) "no clear difference" else sub(" \\(.*", "", direction_label(x$stronger))))
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

coef.chaosbox_cross_map <- function(object, ...) object$estimate

# The 2.5-97.5 % (or other) range of rho over the libraries of the largest size.
confint.chaosbox_cross_map <- function(object, parm, level = 0.95, ...) {
  level <- check_positive(level, "level")
  if (level >= 1) stop_arg("level", "must be below 1; got ", describe(level))
  r <- object$libraries[object$libraries$library_size == max(object$libraries$library_size), ]
  a <- (1 - level) / 2
  out <- t(vapply(coupling_directions, function(d) {
    v <- r$rho[r$direction == d]
    if (all(is.na(v))) c(NA_real_, NA_real_) else stats::quantile(v, c(a, 1 - a), na.rm = TRUE, names = FALSE)
  }, numeric(2)))
  colnames(out) <- sprintf("%s %%", format(100 * c(a, 1 - a), trim = TRUE, digits = 3))
  if (!missing(parm)) out <- out[parm, , drop = FALSE]
  out
}

as.data.frame.chaosbox_cross_map <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  if (!is.null(x$null)) {
    band <- do.call(rbind, lapply(coupling_directions, function(d) {
      q <- apply(x$null[[d]], 2, stats::quantile, probs = c(0.025, 0.5, 0.975), na.rm = TRUE, names = FALSE)
      data.frame(surrogate_lower = q[1, ], surrogate_median = q[2, ], surrogate_upper = q[3, ])
    }))
    out <- cbind(out, band)
  }
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

plot.chaosbox_cross_map <- function(x, which = "skill", ...) {
  check_choice(which, "which", "skill", several_ok = TRUE)
  d <- as.data.frame(x)
  cols <- c(x_to_y = "firebrick", y_to_x = "steelblue")
  yl <- range(c(d$rho_lower, d$rho_upper, d$rho, d$surrogate_upper, d$surrogate_lower), na.rm = TRUE)
  if (!all(is.finite(yl))) yl <- c(0, 1)
  graphics::plot(range(d$library_size), yl, type = "n", xlab = "library size", ylab = expression("cross-map skill " * rho),
                 main = "Convergent cross mapping", ...)
  # The verdict of each direction under the title, as every estimate's plot
  # states its own.
  cv <- x$convergence
  if (!is.null(cv) && nrow(cv)) {
    verdicts <- vapply(seq_len(nrow(cv)), function(i) {
      p <- cv$p_surrogate[i]
      sprintf("%s: %s%s", sub(" \\(.*", "", direction_label(cv$direction[i])), cv$verdict[i],
              if (length(p) && is.finite(p)) sprintf(" (surrogate p = %s)", format(signif(p, 2))) else "")
    }, character(1))
    graphics::mtext(paste(verdicts, collapse = "; "), side = 3, line = 0.25, cex = 0.8, col = "firebrick")
  }
  for (dir in coupling_directions) {
    s <- d[d$direction == dir, ]
    if (!is.null(s$surrogate_upper)) {
      graphics::polygon(c(s$library_size, rev(s$library_size)), c(s$surrogate_lower, rev(s$surrogate_upper)),
                        col = grDevices::adjustcolor(cols[dir], 0.15), border = NA)
    }
    if (nrow(s) && any(!is.na(s$rho_lower))) {
      graphics::segments(s$library_size, s$rho_lower, s$library_size, s$rho_upper, col = cols[dir])
    }
    graphics::lines(s$library_size, s$rho, type = "b", pch = 19, col = cols[dir])
  }
  graphics::legend("bottomright", legend = sub(" \\(.*", "", direction_label(coupling_directions)), col = cols, lwd = 2, pch = 19,
                   bty = "n")
  invisible(x)
}
