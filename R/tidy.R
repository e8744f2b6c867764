# The broom conventions through the generics package: tidy() gives the long
# table of a result (the rows of its as.data.frame()), glance() one row that
# summarises it (the estimate with its verdict and note, or the test's
# statistic and p-value). Registered for the main results.

text_or_na <- function(v) if (is.null(v) || !length(v)) NA_character_ else paste(v, collapse = "; ")
number_or_na <- function(v) if (is.null(v) || !length(v)) NA_real_ else as.double(v[1])

tidy_table <- function(x, ...) {
  out <- as.data.frame(x)
  rownames(out) <- NULL
  out
}

# One row from an estimate (a "chaosbox_estimate", R/scaling.R) or a result
# with value / verdict / note / region fields of its own.
estimate_row <- function(e, quantity = e$quantity) {
  region <- e$region
  data.frame(quantity = text_or_na(quantity), value = number_or_na(e$value),
             verdict = text_or_na(e$verdict),
             region_from = if (length(region) >= 2) as.double(region[1]) else NA_real_,
             region_to = if (length(region) >= 2) as.double(region[length(region)]) else NA_real_,
             note = text_or_na(e$note), stringsAsFactors = FALSE)
}

tidy.chaosbox_correlation_sums <- tidy_table
tidy.chaosbox_information <- tidy_table
tidy.chaosbox_divergence <- tidy_table
tidy.chaosbox_spectrum <- tidy_table
tidy.chaosbox_entropy <- tidy_table
tidy.chaosbox_complexity <- tidy_table
tidy.chaosbox_prediction <- tidy_table
tidy.chaosbox_recurrence_histograms <- tidy_table
tidy.chaosbox_windows <- tidy_table
tidy.chaosbox_embedding_choice <- tidy_table
tidy.chaosbox_surrogate_test <- tidy_table
tidy.chaosbox_fnn <- tidy_table
tidy.chaosbox_cao <- tidy_table
tidy.chaosbox_mutual_information <- tidy_table
tidy.chaosbox_autocorrelation <- tidy_table
tidy.chaosbox_surrogates <- tidy_table
tidy.chaosbox_space_time <- tidy_table
tidy.chaosbox_poincare <- tidy_table
tidy.chaosbox_noise_reduction <- tidy_table
tidy.chaosbox_cross_map <- tidy_table
tidy.chaosbox_transfer_entropy <- tidy_table

glance.chaosbox_noise_reduction <- function(x, ...) {
  data.frame(method = x$label, rms_correction = number_or_na(x$estimate),
             relative_correction = number_or_na(x$relative_correction), passes = x$passes,
             verdict = text_or_na(x$verdict), stringsAsFactors = FALSE)
}

glance.chaosbox_fnn <- function(x, ...) {
  data.frame(method = "false nearest neighbours", dimension = x$dimension, stringsAsFactors = FALSE)
}
glance.chaosbox_cao <- function(x, ...) {
  data.frame(method = "Cao", dimension = x$dimension, stochastic = isTRUE(x$stochastic), stringsAsFactors = FALSE)
}

glance.chaosbox_correlation_sums <- function(x, ...) estimate_row(x$estimate)
glance.chaosbox_information <- function(x, ...) estimate_row(x$estimate)
glance.chaosbox_divergence <- function(x, ...) estimate_row(x$estimate)
glance.chaosbox_entropy <- function(x, ...) estimate_row(x, "K2")

glance.chaosbox_spectrum <- function(x, ...) {
  data.frame(largest = number_or_na(x$largest), sum = sum(x$exponents),
             kaplan_yorke = number_or_na(x$kaplan_yorke), dimension = ncol_or_na(x$dimension),
             unit = text_or_na(x$unit), stringsAsFactors = FALSE)
}
ncol_or_na <- function(v) if (is.null(v)) NA_integer_ else as.integer(v)

glance.chaosbox_complexity <- function(x, ...) {
  data.frame(measure = x$label, values = length(x$estimate), first = number_or_na(x$estimate),
             verdict = text_or_na(x$verdict), note = text_or_na(x$note), stringsAsFactors = FALSE)
}

glance.chaosbox_prediction <- function(x, ...) {
  tab <- x$table
  best <- if (all(is.na(tab$error))) NA_integer_ else which.min(tab$error)
  data.frame(method = x$label, best_error = if (is.na(best)) NA_real_ else tab$error[best],
             best_dimension = if (is.na(best)) NA_integer_ else as.integer(tab$dimension[best]),
             best_horizon = if (is.na(best)) NA_integer_ else as.integer(tab$horizon[best]),
             verdict = text_or_na(x$verdict), stringsAsFactors = FALSE)
}

glance.chaosbox_recurrence_histograms <- function(x, ...) {
  as.data.frame(as.list(x$measures))
}

glance.chaosbox_windows <- function(x, ...) {
  data.frame(what = text_or_na(x$what), windows = nrow(x$table), stringsAsFactors = FALSE)
}

glance.chaosbox_embedding_choice <- function(x, ...) {
  data.frame(delay = x$delay, dimension = x$dimension, theiler_window = x$theiler_window,
             delay_rule = x$delay_rule, dimension_method = x$dimension_method,
             dimension_agreement = text_or_na(x$dimension_agreement), stringsAsFactors = FALSE)
}

glance.chaosbox_surrogate_test <- function(x, ...) {
  data.frame(statistic = x$statistic, p.value = x$p.value, parameter = x$n_surrogates,
             method = surrogate_test_title(x), alternative = x$alternative, stringsAsFactors = FALSE)
}
