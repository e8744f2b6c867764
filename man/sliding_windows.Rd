\name{sliding_windows}
\alias{sliding_windows}
\alias{windowed_recurrence}
\alias{windowed_dimension}
\alias{print.chaosbox_windows}
\alias{summary.chaosbox_windows}
\alias{print.summary.chaosbox_windows}
\alias{as.data.frame.chaosbox_windows}
\alias{plot.chaosbox_windows}
\title{Analyses over sliding windows of a long record}
\description{
\code{sliding_windows} applies any statistic to windows of \code{width} samples (or
phase-space vectors) starting every \code{step}; \code{windowed_recurrence} gives
the recurrence quantification measures of each window at one radius, and
\code{windowed_dimension} the correlation dimension of each window over one list
of radii, so that the windows are comparable. The result is a table over time.
}
\usage{
sliding_windows(x, width, step = width, statistic, ..., seed = NULL)
windowed_recurrence(x, width, step = width, dimension = NULL, delay = NULL,
  radius = NULL, rate = 0.05, min_diagonal = 2, min_vertical = 2, norm =
  c("max", "euclidean", "manhattan"), theiler_window = NULL, measures =
  c("recurrence_rate", "determinism", "mean_diagonal_length",
  "max_diagonal_length", "diagonal_entropy", "laminarity", "trapping_time",
  "max_vertical_length"), y = NULL, joint = FALSE, threads =
  getOption("chaosbox.threads", 2L), rate_per_window = FALSE, seed)
windowed_dimension(x, width, step = width, dimensions = 1:5, delay = NULL,
  radii = NULL, theiler_window = NULL, threads =
  getOption("chaosbox.threads", 2L), seed)

\method{print}{chaosbox_windows}(x, digits = 4, ...)
\method{summary}{chaosbox_windows}(object, ...)
\method{print}{summary.chaosbox_windows}(x, digits = 4, ...)
\method{as.data.frame}{chaosbox_windows}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_windows}(x, which = x$measures, ...)
}
\arguments{
  \item{x}{the record: a series (vector or \code{ts}) or a phase space (matrix,
    \code{\link{delay_embed}} or \code{\link{suggest_embedding}} result), cut by
    samples or rows; \code{windowed_recurrence} embeds a series with
    \code{dimension} and \code{delay}, \code{windowed_dimension} needs a series.
    For the methods, a result.}
  \item{width}{window length, at least 2 and at most the record's length.}
  \item{step}{distance between window starts.}
  \item{statistic}{a function of one window (a series with its \code{dt} attribute,
    or a phase space) returning a number or a named numeric vector, the same length
    for every window.}
  \item{...}{for \code{sliding_windows}, further arguments of \code{statistic}; for
    \code{plot}, graphical parameters; unused by the other methods.}
  \item{seed}{for \code{sliding_windows}, as for \code{\link{surrogates}}: random
    streams per window, whatever the plan. The deterministic \code{windowed_recurrence}
    and \code{windowed_dimension} ignore it with a deprecation warning (it goes in the
    next release).}
  \item{dimension, delay}{embedding of a series for the recurrence measures; for
    \code{windowed_dimension}, \code{delay} is the delay of the sweep. By default the
    delay of a \code{\link{suggest_embedding}} result, else 1.}
  \item{radius}{recurrence radius for every window; by default the radius whose
    recurrence rate over the whole record is the closest achievable to \code{rate}
    (counted exactly, see \code{\link{recurrence_plot}}).}
  \item{rate}{wanted recurrence rate when \code{radius} is not given.}
  \item{rate_per_window}{\code{TRUE} applies \code{rate} in each window, each at its
    own radius (the table then has a \code{radius} column): the windows compare
    their structure at one density rather than at one scale. Only without
    \code{radius}. With the default \code{FALSE}, one radius serves the whole
    record, and a warning names the windows whose recurrence rate is more than
    a factor 2 from \code{rate}.}
  \item{norm}{the distance of every window's recurrence plot, as for
    \code{\link{recurrence_plot}}.}
  \item{measures}{the recurrence measures (see \code{\link{recurrence_measures}})
    printed, plotted and converted to a data frame, or \code{"all"}; the table holds
    every measure.}
  \item{y, joint}{a second record for windowed cross-recurrence (or, with
    \code{joint = TRUE}, joint recurrence), as for \code{\link{recurrence_plot}}: a
    series embedded like \code{x} or a phase space, with as many vectors as \code{x};
    window \eqn{k} compares vectors \code{start} to \code{end} of \code{x} with the same
    vectors of \code{y}. A joint plot takes one radius or two (for \code{x} and
    \code{y}), each by default that of \code{rate} over its whole record.}
  \item{threads}{threads for each window's sweep, as for
    \code{\link{recurrence_histograms}}.}
  \item{min_diagonal, min_vertical}{shortest lines counted (see \code{\link{recurrence_histograms}}).}
  \item{dimensions, radii, theiler_window}{the correlation-sum sweep of each window;
    radii by default \code{\link{log_radii}} of the whole record, the window by
    default the whole record's autocorrelation time. For \code{windowed_recurrence},
    \code{theiler_window} is the Theiler window of every window's recurrence plot, as
    for \code{\link{recurrence_plot}}: by default the package's, from the whole
    record (0 for a cross plot), at most \code{width - 1}.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{the measures to draw, one panel each.}
}
\details{
Windows start at samples (for a phase space, rows) \eqn{1, 1 + step, \dots} as long
as they fit. \code{windowed_recurrence} embeds the whole series first and cuts rows
of that embedding: its window \eqn{k} holds the delay vectors \code{start} to
\code{end}, which reach the samples up to \code{end} + (\code{dimension} - 1)
\code{delay}, and windows of \code{width} vectors must fit in the embedding's rows,
not in the samples. \code{windowed_dimension} cuts the samples of the series and
embeds each window. The time of
a window is that of its centre (for \code{windowed_recurrence}, the centre vector
dated by its first sample, in the series' own time for a \code{ts}), in time units when the sampling step is known
(\code{deltat} and start of a \code{ts}, or the \code{dt} attribute), else as a
sample index. The windows are independent calls run through \code{future.apply},
so the user's \code{future::plan()} decides where they run (in the workers the
package's threaded functions default to one thread, see \code{\link{analyse_series}}).
The recurrence measures of a window are counted natively from its vectors, without
building neighbour lists in R. A statistic that fails stops with an error naming the window.

\code{windowed_dimension} reports per window \code{correlation_dimension}
(\code{NA} without saturation, see \code{\link{correlation_sums}}),
\code{largest_slope} (the slope at the largest dimension; \code{NA} as well when
the scaling region was rejected: \code{"no scaling region"}, \code{"no plateau"}
or \code{"dominated by ties"}, so that no value read from a rejected region
reaches the table) and \code{saturated} (1 or 0).

\code{windowed_recurrence} with one radius for the record (the default) keeps
the windows at one scale; where the data's spread changes along the record
their recurrence rates then differ widely, and windows more than a factor 2
from \code{rate} are warned about. \code{rate_per_window = TRUE} chooses the
radius in each window instead (Marwan et al. 2007, sec. 5.1, on fixed
recurrence rates).
}
\value{
An object of class \code{chaosbox_windows}: a list with \code{table} (a data frame
with \code{window}, \code{start}, \code{end}, \code{time} and one column per
measure), \code{measures}, \code{width}, \code{step}, \code{dt}, \code{what} and
\code{settings} (the radius, radii and window used). \code{as.data.frame} gives
the long format: \code{window}, \code{start}, \code{end}, \code{time},
\code{measure}, \code{value}.
}
\references{
Marwan, N., Romano, M. C., Thiel, M. and Kurths, J. (2007). Recurrence plots for
the analysis of complex systems. \emph{Physics Reports} 438, 237--329.
}
\examples{
x <- henon_map(2000)[, "x"]
w <- windowed_recurrence(x, width = 500, step = 250, dimension = 2)
w
plot(w, which = c("determinism", "laminarity"))
# cross-recurrence of the series and a noisy record of it, window by window
windowed_recurrence(x, 500, 500, dimension = 2, y = x + rnorm(2000, sd = 0.05), radius = 0.2)
sliding_windows(x, 500, 500, time_asymmetry)
}
