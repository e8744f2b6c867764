# Argument checks shared by every user-facing function. Each value is checked
# here, in R, before it reaches native code (through .Call or .C): each error
# names the argument, says what is wrong and what is allowed.
#
# Conventions every analysis function of the package follows:
# - Input: one rule, the S3 generic as_phase_space() (R/phase_space.R).
# - Input: analysis_input() (R/phase_space.R) first, in every analysis.
# - Theiler window: one rule and one default, resolve_theiler() (R/theiler.R).
# - Embedding dimensions (and other whole-number sweeps): check_dimensions().
# - Argument names: man/chaosbox-vocabulary.Rd.
# - Radii, grids and the data's span: R/radii.R.
# - Results: a list with a class "chaosbox_<name>"; numbers read off a curve
#   live in its `estimate` element (a "chaosbox_estimate", R/scaling.R).
#   Every result class answers print() (a few lines, returns invisible(x)),
#   summary() (an object with its own print), coef() and confint() (from the
#   least-squares fit over the scaling region), as.data.frame() (long format,
#   one row per point), and plot(x, which = ...) (restores par()). Choices
#   among strings go through check_choice(); estimate() re-estimates over
#   another region.

.int_max <- .Machine$integer.max  # 2^31 - 1, the largest count the library takes

stop_arg <- function(arg, ...) {
  stop(sprintf("`%s` %s", arg, paste0(...)), call. = FALSE)
}

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.matrix(x)) return(sprintf("a %d x %d %s matrix", nrow(x), ncol(x), typeof(x)))
  if (inherits(x, "chaosbox_embedding_choice")) return("a suggest_embedding() result")
  if (is.data.frame(x)) return("a data frame")
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (is.factor(x)) return("a factor")
  if (length(x) == 1) {
    if (is.character(x)) return(sprintf("\"%s\"", x))
    return(format(x))
  }
  type <- typeof(x)
  sprintf("%s %s vector of length %d", if (grepl("^[aeiou]", type)) "an" else "a", type, length(x))
}

is_plain_numeric <- function(x) {
  (is.double(x) || is.integer(x)) &&
    (!is.object(x) || stats::is.ts(x) || inherits(x, "chaosbox_embedding"))
}

# A single whole number in [min, max], returned as an R integer.
check_count <- function(x, arg, min = 0, max = .int_max) {
  max <- min(max, .int_max)
  range_text <- if (is.finite(max) && max < .int_max) {
    sprintf("between %s and %s", format(min, scientific = FALSE), format(max, scientific = FALSE))
  } else {
    sprintf("at least %s (and at most %d)", format(min, scientific = FALSE), .int_max)
  }
  if (!is_plain_numeric(x) || length(x) != 1 || is.na(x) || !is.finite(x) ||
      x != round(x) || x < min || x > max) {
    stop_arg(arg, "must be a single whole number ", range_text, "; got ", describe(x))
  }
  as.integer(x)
}

# A single finite number > 0 (or >= 0 with allow_zero).
check_positive <- function(x, arg, allow_zero = FALSE) {
  ok <- is_plain_numeric(x) && length(x) == 1 && !is.na(x) && is.finite(x) &&
    (if (allow_zero) x >= 0 else x > 0)
  if (!ok) {
    stop_arg(arg, "must be a single finite number ", if (allow_zero) ">= 0" else "> 0",
             "; got ", describe(x))
  }
  as.double(x)
}

check_number <- function(x, arg) {
  if (!is_plain_numeric(x) || length(x) != 1 || !is.finite(x)) {
    stop_arg(arg, "must be a single finite number; got ", describe(x))
  }
  as.double(x)
}

# A numeric vector of exactly len finite values (a starting point, say).
check_start <- function(x, arg, len) {
  if (!is_plain_numeric(x) || length(x) != len || any(!is.finite(x))) {
    stop_arg(arg, sprintf("must be a numeric vector of %d finite values; got ", len), describe(x))
  }
  as.double(x)
}

check_function <- function(f, arg) {
  if (!is.function(f)) stop_arg(arg, "must be a function; got ", describe(f))
  f
}

check_flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    stop_arg(arg, "must be TRUE or FALSE; got ", describe(x))
  }
  x
}

check_finite_values <- function(v, arg) {
  bad <- which(!is.finite(v))
  if (length(bad)) {
    stop_arg(arg, sprintf("contains %d missing or non-finite value%s (NA, NaN or Inf; first at position %d); ",
                          length(bad), if (length(bad) > 1) "s" else "", bad[1]),
             "only finite values are allowed: remove or impute them")
  }
}

# The one helper for choices among strings, matched as match.arg() matches
# (an exact name or a unique prefix; the whole vector of choices, a formal's
# default, means its first entry), with an error naming `arg`. With
# several_ok, one or more choices, returned in the order given.
check_choice <- function(x, arg, choices, several_ok = FALSE) {
  if (identical(x, choices)) return(if (several_ok) choices else choices[1])
  ok <- is.character(x) && length(x) >= 1 && (several_ok || length(x) == 1) && !anyNA(x)
  if (ok) {
    k <- pmatch(x, choices, duplicates.ok = TRUE)
    ok <- !anyNA(k)
  }
  if (!ok) {
    stop_arg(arg, if (several_ok) "must be one or more of " else "must be one of ",
             paste0("\"", choices, "\"", collapse = ", "), "; got ", describe(x))
  }
  choices[unique(k)]
}

# The one check of a set of embedding dimensions (or of other whole-number
# sweeps: horizons, scales): distinct whole numbers between `min` and `max`;
# rule "increasing" asks them in increasing order, "consecutive" also without
# gaps (a sweep the native code runs as one range, such as 1:5).
check_dimensions <- function(d, arg = "dimensions", rule = c("any", "increasing", "consecutive"),
                             min = 1, max = 10000) {
  rule <- match.arg(rule)
  ok <- is_plain_numeric(d) && length(d) >= 1 && is.null(dim(d)) && all(is.finite(d)) &&
    all(d == round(d)) && all(d >= min) && all(d <= max) && !anyDuplicated(d)
  if (ok && rule != "any") ok <- !is.unsorted(d, strictly = TRUE)
  if (ok && rule == "consecutive") ok <- length(d) == 1 || all(diff(d) == 1)
  if (!ok) {
    stop_arg(arg, sprintf("must be distinct whole numbers between %s and %s%s; got ",
                          format(min, scientific = FALSE), format(max, scientific = FALSE),
                          switch(rule, any = "", increasing = " in increasing order, such as 1:10",
                                 consecutive = ", consecutive and increasing, such as 1:5")),
             describe(d))
  }
  as.integer(d)
}

# Native calls copy their arrays (.C on the way in and out, the .Call glue
# into its own scratch), so an array of `bytes` costs up to about three times
# that. Refuse what would exhaust the memory instead of letting the
# session be killed; the limit is an option.
check_memory <- function(bytes, arg, what) {
  limit <- getOption("chaosbox.max_memory", 4e9)
  if (3 * bytes > limit) {
    stop_arg(arg, sprintf("asks for %s of about %.1f GB (%.1f GB with the copies native code makes), more than the limit of %.1f GB; ",
                          what, bytes / 1e9, 3 * bytes / 1e9, limit / 1e9),
             "raise options(chaosbox.max_memory) to allow it")
  }
  invisible(TRUE)
}

# Print and plot arguments.
check_digits <- function(digits, arg = "digits") check_count(digits, arg, min = 1, max = 15)

# An argument renamed so that one name means one thing across the package:
# the old name keeps working for one release, with a deprecation warning.
# Called as
#   if (!missing(n)) n_surrogates <- renamed_argument(n, "n", "n_surrogates", missing(n_surrogates))
# with the old name as the last formal (after `...` where there is one).
renamed_argument <- function(value, old, new, new_missing) {
  if (!new_missing) stop_arg(old, sprintf("is the old name of `%s`: give `%s` only", new, new))
  warning(structure(class = c("deprecatedWarning", "warning", "condition"),
                    list(message = sprintf("`%s` is deprecated: use `%s` (the old name goes in the next release)",
                                           old, new), call = NULL)))
  value
}

# An argument that had no effect and goes in the next release: ignored, with
# a deprecation warning saying why.
dropped_argument <- function(old, why) {
  warning(structure(class = c("deprecatedWarning", "warning", "condition"),
                    list(message = sprintf("`%s` is deprecated and ignored: %s (it goes in the next release)",
                                           old, why), call = NULL)))
  invisible()
}
