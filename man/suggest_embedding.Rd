\name{suggest_embedding}
\alias{suggest_embedding}
\alias{print.chaosbox_embedding_choice}
\alias{summary.chaosbox_embedding_choice}
\alias{print.summary.chaosbox_embedding_choice}
\alias{as.data.frame.chaosbox_embedding_choice}
\alias{plot.chaosbox_embedding_choice}
\title{A suggested delay and embedding dimension, with the evidence}
\description{
Runs \code{\link{mutual_information}}, \code{\link{autocorrelation}},
\code{\link{false_nearest_neighbours}} and \code{\link{cao_embedding}} on a series
and returns a delay and a dimension with all four results. The analysis
functions of the package accept the result in place of a phase space: it stands
for the delay embedding of its series with the suggested delay and dimension.
}
\usage{
suggest_embedding(x, max_dimension = 10, max_lag = NULL,
                  delay_method = c("mutual_information", "autocorrelation"),
                  dimension_method = c("fnn", "cao"), bins = 16,
                  theiler_window = NULL, fnn_threshold = 0.01, cao_threshold = 0.9,
                  threads = getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_embedding_choice}(x, ...)
\method{summary}{chaosbox_embedding_choice}(object, ...)
\method{print}{summary.chaosbox_embedding_choice}(x, ...)
\method{as.data.frame}{chaosbox_embedding_choice}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_embedding_choice}(x, which = c("mutual_information",
     "autocorrelation", "fnn", "cao"), ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}); for the methods, a result.}
  \item{max_dimension}{dimensions 1 to \code{max_dimension} are examined.}
  \item{max_lag, bins}{passed to \code{\link{mutual_information}} (and
    \code{max_lag} to \code{\link{autocorrelation}}).}
  \item{delay_method}{\code{"mutual_information"}: the first minimum of the
    mutual information (the autocorrelation's \eqn{1/e} lag when there is none);
    \code{"autocorrelation"}: the first lag at which the autocorrelation falls
    below \eqn{1/e}.}
  \item{dimension_method}{\code{"fnn"}: the first dimension with at most
    \code{fnn_threshold} false nearest neighbours; \code{"cao"}: the first with
    \eqn{E_1 \ge} \code{cao_threshold}.}
  \item{theiler_window}{as for \code{\link{false_nearest_neighbours}}.}
  \item{fnn_threshold, cao_threshold}{the thresholds of the two rules.}
  \item{threads}{threads of the native neighbour search.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{panels to draw, any of the four.}
  \item{...}{graphical parameters for \code{plot}; unused by the other methods.}
}
\value{
An object of class \code{chaosbox_embedding_choice}: a list with \code{delay},
\code{dimension} (\code{NA} when the rule finds none, with a note),
\code{delay_rule}, \code{theiler_window}, the four results
(\code{mutual_information}, \code{autocorrelation}, \code{fnn}, \code{cao}),
\code{notes}, the \code{series} and its sampling step \code{dt}.
\code{as.data.frame} stacks the evidence in long format (\code{evidence},
\code{quantity}, \code{at} the lag or dimension, \code{value}).
}
\seealso{\code{\link{delay_embed}}}
\examples{
x <- lorenz_system(4000)[, "x"]
s <- suggest_embedding(x, max_dimension = 5, max_lag = 40)
s
# Used wherever a phase space is expected:
recurrence_plot(s, rate = 0.02)
}
