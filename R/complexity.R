# Complexity measures of a series from template matches and ordinal patterns:
# sample entropy (Richman & Moorman 2000), approximate entropy (Pincus 1991),
# multiscale entropy (Costa, Goldberger & Peng 2002) and permutation entropy
# (Bandt & Pompe 2002). Template matches are counted exactly (the maximum norm,
# ties at the radius included) by the native box-assisted count.

# The series, dimension and delay of a complexity measure. A series takes
# `dimension` and `delay`; a delay_embed() result (or a matrix that is the
# delay embedding of one series with a known delay) gives its own; a
# suggestion its series, delay and (unless given) dimension. Returns
# list(series, dimensions, delay, dt).
complexity_input <- function(x, dimension, delay, dimension_given, dimension_arg = "dimensions",
                             min_dimension = 1, max_dimension = 10000) {
  input <- analysis_input(x, dimension, delay, dimension_given, dimension_arg)
  x <- input$x
  dt <- sampling_step(x)
  if (is_series(x)) {
    series <- check_series(x, "x", min_length = 2)
    dimension <- check_dimensions(input$dimension, dimension_arg, min = min_dimension, max = max_dimension)
    delay <- if (is.null(input$delay)) 1L else check_count(input$delay, "delay", min = 1)
    # Templates span m delays (their length m + 1): a span beyond 32 bits
    # never fits a series, and keeps m * delay within the integers below.
    if (as.double(max(dimension)) * delay > .int_max - 2) {
      stop_arg("x", sprintf("is too short for dimension %d and delay %d: the templates would span more than 2^31 samples",
                            max(dimension), delay))
    }
    return(list(series = series, dimensions = dimension, delay = delay, dt = dt))
  }
  if (dimension_given) refuse_embedding_args(dimension, NULL, x, dimension_arg = dimension_arg)
  ps <- as_phase_space(x, NULL, delay)
  lag <- attr(ps, "delay", exact = TRUE)
  series <- embedded_series(strip_matrix(ps), lag)
  if (is.null(series)) {
    stop_arg("x", "must be a series or a delay_embed() result: these measures compare templates of one series")
  }
  m <- check_dimensions(ncol(ps), "x", min = min_dimension, max = max_dimension)
  list(series = series, dimensions = m, delay = lag, dt = dt)
}

# The tolerance r: `radius` (absolute) or radius_sd times the standard
# deviation of the series (sd(), denominator N - 1). Returns list(radius,
# radius_sd, constant): a constant series gives radius NA.
resolve_tolerance <- function(series, radius, radius_sd) {
  s <- stats::sd(series)
  constant <- !(s > 0)
  if (is.null(radius)) {
    radius_sd <- check_positive(radius_sd, "radius_sd")
    r <- if (constant) NA_real_ else radius_sd * s
  } else {
    r <- check_positive(radius, "radius")
    radius_sd <- if (constant) NA_real_ else r / s
  }
  if (!constant && r < .Machine$double.xmin) {
    stop_arg(if (is.null(radius)) "radius_sd" else "radius", "gives a radius below the smallest normal double")
  }
  list(radius = r, radius_sd = radius_sd, constant = constant)
}

constant_note <- function(measure) {
  sprintf("the series is constant: %s is undefined for a series without variation", measure)
}

check_templates <- function(n_templates, len, m, delay, need = 2) {
  if (n_templates < need) {
    stop_arg("x", sprintf("is too short for dimension %d and delay %d: its %d samples give %d template%s of length %d, ",
                          m, delay, len, max(n_templates, 0), if (n_templates == 1) "" else "s", m + 1),
             sprintf("at least %d are needed (length >= %s)", need,
                     format(as.double(m) * delay + need, scientific = FALSE)))
  }
}

check_window_pairs <- function(w, n_templates) {
  if (w >= n_templates) {
    stop_arg("theiler_window", sprintf("(%d) leaves no pair of templates: with these data it must be below %d",
                                       w, n_templates))
  }
}

native_template_matches <- function(series, m, delay, radius, w, rows, longer_rows, per_template, threads) {
  .Call(C_chaosbox_template_matches, as.double(series), as.integer(m), as.integer(delay),
        as.double(radius), as.integer(w), as.integer(rows), as.integer(longer_rows),
        per_template, as.integer(threads), native_progress(FALSE))
}

# Sample entropy of one dimension: the pair counts B (length m) and A (length
# m + 1) over the templates i = 1 .. N - m tau, and -log(A / B) or NA with a note.
sample_entropy_one <- function(series, m, delay, radius, w, threads) {
  n <- length(series) - m * delay
  counts <- native_template_matches(series, m, delay, radius, w, n, n, FALSE, threads)
  b <- counts[1]
  a <- counts[2]
  note <- NA_character_
  value <- if (b == 0) {
    note <- "no two templates of length m match within the radius: raise `radius` or use a longer series"
    NA_real_
  } else if (a == 0) {
    note <- sprintf("no two templates of length m + 1 match (B = %.0f, A = 0): -log(A/B) is infinite; raise `radius` or use a longer series", b)
    NA_real_
  } else {
    log(b) - log(a)
  }
  list(templates = n, pairs_m = b, pairs_m1 = a, entropy = value, note = note)
}

new_complexity <- function(class, label, table, by, settings, notes) {
  value <- table$entropy
  names(value) <- paste0(by, "_", table[[by]])
  notes <- unique(notes[!is.na(notes)])
  verdict <- if (all(is.na(value))) "undefined" else if (anyNA(value)) "partly undefined" else "ok"
  structure(c(list(label = label, table = table, by = by, estimate = value, verdict = verdict,
                   note = if (length(notes)) notes else NULL), settings),
            class = c(class, "chaosbox_complexity"))
}

sample_entropy <- function(x, dimensions = 2, delay = NULL, radius = NULL, radius_sd = 0.2,
                           theiler_window = 1, threads = getOption("chaosbox.threads", 2L), dimension) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  input <- complexity_input(x, dimensions, delay, !missing(dimensions) || !missing(dimension))
  threads <- check_threads(threads)
  w <- check_count(theiler_window, "theiler_window", min = 0)
  s <- input$series
  tol <- resolve_tolerance(s, radius, radius_sd)
  rows <- lapply(input$dimensions, function(m) {
    n <- length(s) - m * input$delay
    check_templates(n, length(s), m, input$delay)
    check_window_pairs(w, n)
    if (tol$constant) {
      return(list(templates = n, pairs_m = NA_real_, pairs_m1 = NA_real_, entropy = NA_real_,
                  note = constant_note("sample entropy")))
    }
    sample_entropy_one(s, m, input$delay, tol$radius, w, threads)
  })
  table <- data.frame(dimension = input$dimensions,
                      entropy = vapply(rows, `[[`, numeric(1), "entropy"),
                      templates = vapply(rows, `[[`, numeric(1), "templates"),
                      pairs_m = vapply(rows, `[[`, numeric(1), "pairs_m"),
                      pairs_m1 = vapply(rows, `[[`, numeric(1), "pairs_m1"),
                      note = vapply(rows, `[[`, character(1), "note"), stringsAsFactors = FALSE)
  new_complexity("chaosbox_sample_entropy", "Sample entropy", table, "dimension",
                 list(radius = tol$radius, radius_sd = tol$radius_sd, delay = input$delay,
                      theiler_window = w, length = length(s), dt = input$dt),
                 table$note)
}

approximate_entropy <- function(x, dimensions = 2, delay = NULL, radius = NULL, radius_sd = 0.2,
                                theiler_window = 0, threads = getOption("chaosbox.threads", 2L), dimension) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  input <- complexity_input(x, dimensions, delay, !missing(dimensions) || !missing(dimension))
  threads <- check_threads(threads)
  w <- check_count(theiler_window, "theiler_window", min = 0)
  s <- input$series
  tol <- resolve_tolerance(s, radius, radius_sd)
  rows <- lapply(input$dimensions, function(m) {
    n_m <- length(s) - (m - 1) * input$delay
    n_m1 <- length(s) - m * input$delay
    check_templates(n_m1, length(s), m, input$delay)
    if (w > 0) check_window_pairs(w, n_m1)
    if (tol$constant) {
      return(list(phi_m = NA_real_, phi_m1 = NA_real_, entropy = NA_real_,
                  note = constant_note("approximate entropy")))
    }
    counts <- native_template_matches(s, m, input$delay, tol$radius, w, n_m, n_m1, TRUE, threads)
    c_m <- counts[[1]]
    c_m1 <- counts[[2]][seq_len(n_m1)]
    if (any(c_m == 0) || any(c_m1 == 0)) {
      return(list(phi_m = NA_real_, phi_m1 = NA_real_, entropy = NA_real_,
                  note = sprintf("%d template(s) have no match outside the Theiler window: log(0) in Phi; use theiler_window = 0 (self-matches, as Pincus) or raise `radius`",
                                 sum(c_m == 0) + sum(c_m1 == 0))))
    }
    phi_m <- mean(log(c_m / n_m))
    phi_m1 <- mean(log(c_m1 / n_m1))
    list(phi_m = phi_m, phi_m1 = phi_m1, entropy = phi_m - phi_m1, note = NA_character_)
  })
  table <- data.frame(dimension = input$dimensions,
                      entropy = vapply(rows, `[[`, numeric(1), "entropy"),
                      phi_m = vapply(rows, `[[`, numeric(1), "phi_m"),
                      phi_m1 = vapply(rows, `[[`, numeric(1), "phi_m1"),
                      note = vapply(rows, `[[`, character(1), "note"), stringsAsFactors = FALSE)
  new_complexity("chaosbox_approximate_entropy", "Approximate entropy", table, "dimension",
                 list(radius = tol$radius, radius_sd = tol$radius_sd, delay = input$delay,
                      theiler_window = w, length = length(s), dt = input$dt),
                 table$note)
}

# Coarse-graining of Costa et al.: the means of consecutive non-overlapping
# windows of `scale` samples (a trailing partial window is dropped).
coarse_grain <- function(x, scale) {
  n <- length(x) %/% scale
  if (scale == 1L) return(x[seq_len(n)])
  colMeans(matrix(x[seq_len(n * scale)], nrow = scale))
}

multiscale_entropy <- function(x, scales = 1:10, dimension = 2, delay = NULL, radius = NULL,
                               radius_sd = 0.15, theiler_window = 1,
                               threads = getOption("chaosbox.threads", 2L)) {
  input <- complexity_input(x, dimension, delay, !missing(dimension), "dimension")
  if (length(input$dimensions) != 1) {
    stop_arg("dimension", "must be a single dimension for multiscale entropy; got ", describe(dimension))
  }
  m <- input$dimensions
  threads <- check_threads(threads)
  w <- check_count(theiler_window, "theiler_window", min = 0)
  s <- input$series
  scales <- check_dimensions(scales, "scales", min = 1, max = .int_max)
  if (w >= length(s)) {
    stop_arg("theiler_window", sprintf("(%d) leaves no pair of templates: a series of %d samples needs it below %d",
                                       w, length(s), length(s)))
  }
  need <- as.double(m) * input$delay + max(2, as.double(w) + 1)
  too_long <- scales[length(s) %/% scales < need]
  if (length(too_long)) {
    stop_arg("scales", sprintf("reach %d, but a series of %d samples allows scales up to %s for dimension %d, ",
                               max(too_long), length(s), format(length(s) %/% need), m),
             sprintf("delay %d and Theiler window %d (each coarse-grained series needs %s samples)",
                     input$delay, w, format(need, scientific = FALSE)))
  }
  # The radius stays that of the original series at every scale (Costa et al.).
  tol <- resolve_tolerance(s, radius, radius_sd)
  rows <- lapply(scales, function(k) {
    y <- coarse_grain(s, k)
    if (tol$constant) {
      return(list(templates = length(y) - m * input$delay, pairs_m = NA_real_, pairs_m1 = NA_real_,
                  entropy = NA_real_, note = constant_note("multiscale entropy")))
    }
    sample_entropy_one(y, m, input$delay, tol$radius, w, threads)
  })
  table <- data.frame(scale = scales, entropy = vapply(rows, `[[`, numeric(1), "entropy"),
                      length = length(s) %/% scales,
                      templates = vapply(rows, `[[`, numeric(1), "templates"),
                      pairs_m = vapply(rows, `[[`, numeric(1), "pairs_m"),
                      pairs_m1 = vapply(rows, `[[`, numeric(1), "pairs_m1"),
                      note = vapply(rows, `[[`, character(1), "note"), stringsAsFactors = FALSE)
  # The window of a scale in the series' time units, when it has them.
  if (!is.null(input$dt)) table$time_scale <- table$scale * input$dt
  notes <- ifelse(is.na(table$note), NA_character_, paste0("scale ", table$scale, ": ", table$note))
  new_complexity("chaosbox_multiscale_entropy", "Multiscale entropy", table, "scale",
                 list(dimension = m, radius = tol$radius, radius_sd = tol$radius_sd,
                      delay = input$delay, theiler_window = w, length = length(s), dt = input$dt,
                      complexity_index = if (anyNA(table$entropy)) NA_real_ else sum(table$entropy)),
                 notes)
}

permutation_entropy <- function(x, dimensions = 3, delay = NULL, normalise = TRUE,
                                threads = getOption("chaosbox.threads", 2L), dimension) {
  if (!missing(dimension)) dimensions <- renamed_argument(dimension, "dimension", "dimensions", missing(dimensions))
  input <- complexity_input(x, dimensions, delay, !missing(dimensions) || !missing(dimension),
                            min_dimension = 2, max_dimension = 9)
  normalise <- check_flag(normalise, "normalise")
  threads <- check_threads(threads)
  s <- input$series
  rows <- lapply(input$dimensions, function(m) {
    n <- length(s) - (m - 1) * input$delay
    if (n < 1) {
      stop_arg("x", sprintf("is too short for dimension %d and delay %d: at least %s samples are needed",
                            m, input$delay, format((m - 1) * as.double(input$delay) + 1, scientific = FALSE)))
    }
    r <- .Call(C_chaosbox_ordinal_patterns, s, as.integer(m), as.integer(input$delay),
               as.integer(n), as.integer(threads), NULL)
    counts <- r[[1]]
    p <- counts[counts > 0] / n
    h <- -sum(p * log(p))
    patterns <- length(counts)
    note <- NA_character_
    if (n < 5 * patterns) {
      note <- sprintf("only %d vectors for %d possible patterns (fewer than 5 m!): the entropy is biased low", n, patterns)
    }
    list(entropy = if (normalise) h / log(patterns) else h, vectors = n, patterns_seen = sum(counts > 0),
         tied_share = r[[2]] / n, counts = counts, note = note)
  })
  table <- data.frame(dimension = input$dimensions,
                      entropy = vapply(rows, `[[`, numeric(1), "entropy"),
                      vectors = vapply(rows, `[[`, numeric(1), "vectors"),
                      patterns_seen = vapply(rows, `[[`, numeric(1), "patterns_seen"),
                      patterns = factorial(input$dimensions),
                      tied_share = vapply(rows, `[[`, numeric(1), "tied_share"),
                      note = vapply(rows, `[[`, character(1), "note"), stringsAsFactors = FALSE)
  notes <- table$note
  if (any(table$tied_share > 0.05)) {
    notes <- c(notes, sprintf("%.0f%% of the vectors hold equal values, ordered by occurrence: for coarsely quantised data this lowers the entropy",
                              100 * max(table$tied_share)))
  }
  res <- new_complexity("chaosbox_permutation_entropy",
                        if (normalise) "Permutation entropy (normalised)" else "Permutation entropy (nats)",
                        table, "dimension",
                        list(delay = input$delay, normalise = normalise, length = length(s), dt = input$dt,
                             counts = stats::setNames(lapply(rows, `[[`, "counts"), input$dimensions)),
                        notes)
  # A bias warning is a caution, not an undefined value.
  res
}

# ---------------------------------------------------------------------------
# Methods shared by the complexity results

complexity_settings_text <- function(x) {
  parts <- character(0)
  if (!is.null(x$dimension)) parts <- c(parts, sprintf("dimension %d", x$dimension))
  if (!is.null(x$radius)) {
    parts <- c(parts, if (is.na(x$radius)) "radius undefined" else
      sprintf("radius %s (%s sd)", format(signif(x$radius, 4)), format(signif(x$radius_sd, 3))))
  }
  parts <- c(parts, sprintf("delay %d", x$delay))
  if (!is.null(x$theiler_window)) parts <- c(parts, sprintf("Theiler window %d", x$theiler_window))
  parts <- c(parts, sprintf("N = %d", x$length))
  paste(parts, collapse = ", ")
}

print.chaosbox_complexity <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(sprintf("%s: %s", x$label, complexity_settings_text(x)))
  cat_wrapped(sprintf("verdict: %s", x$verdict))
  v <- x$estimate
  shown <- utils::head(v, 12)
  cat(paste(sprintf("  %s = %s", names(shown), ifelse(is.na(shown), "NA", format(signif(shown, digits)))),
            collapse = "\n"), "\n", sep = "")
  if (length(v) > 12) cat_wrapped(sprintf("... %d more", length(v) - 12), 2)
  if (!is.null(x$complexity_index) && !is.na(x$complexity_index)) {
    cat_wrapped(sprintf("Complexity index (sum over scales): %s", format(signif(x$complexity_index, digits))))
  }
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

summary.chaosbox_complexity <- function(object, ...) {
  structure(list(label = object$label, settings = complexity_settings_text(object),
                 verdict = object$verdict, table = object$table, note = object$note,
                 complexity_index = object$complexity_index),
            class = "summary.chaosbox_complexity")
}

print.summary.chaosbox_complexity <- function(x, digits = 4, ...) {
  digits <- check_digits(digits)
  cat_wrapped(c(sprintf("%s: %s", x$label, x$settings), sprintf("verdict: %s", x$verdict)))
  cat("\n")
  tab <- x$table
  tab$note <- NULL
  num <- vapply(tab, is.double, logical(1))
  tab[num] <- lapply(tab[num], signif, digits)
  print(tab, row.names = FALSE)
  if (!is.null(x$complexity_index) && !is.na(x$complexity_index)) {
    cat(sprintf("\nComplexity index (sum over scales): %s\n", format(signif(x$complexity_index, digits))))
  }
  for (n in x$note) cat_wrapped(paste("Note:", n))
  invisible(x)
}

coef.chaosbox_complexity <- function(object, ...) object$estimate

as.data.frame.chaosbox_complexity <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  out <- cbind(measure = rep(sub(" \\(.*", "", x$label), nrow(out)), out, stringsAsFactors = FALSE)
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

plot.chaosbox_complexity <- function(x, which = "entropy", ...) {
  check_choice(which, "which", "entropy", several_ok = TRUE)
  tab <- x$table
  op <- graphics::par(mar = c(4.5, 4.5, 2, 1))
  on.exit(graphics::par(op))
  ok <- !is.na(tab$entropy)
  if (!any(ok)) {
    graphics::plot.new()
    graphics::title(main = x$label)
    graphics::text(0.5, 0.5, "undefined at every point (see the notes)")
    return(invisible(x))
  }
  args <- utils::modifyList(list(x = tab[[x$by]][ok], y = tab$entropy[ok], type = "b", pch = 19,
                                 xlab = if (x$by == "scale") "scale factor" else "embedding dimension m",
                                 ylab = x$label, main = x$label), list(...))
  do.call(graphics::plot, args)
  if (!identical(x$verdict, "ok")) graphics::mtext(x$verdict, side = 3, line = 0.25, cex = 0.8, col = "firebrick")
  invisible(x)
}
