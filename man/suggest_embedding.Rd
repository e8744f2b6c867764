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
  \item{delay_method}{\code{"mutual_information"}: the first clear minimum of the
    mutual information (see Details for the rule when there is none);
    \code{"autocorrelation"}: the first lag at which the autocorrelation falls
    below \eqn{1/e}. Any other value is an error naming the argument.}
  \item{dimension_method}{\code{"fnn"}: the first dimension with at most
    \code{fnn_threshold} false nearest neighbours; \code{"cao"}: the first with
    \eqn{E_1 \ge} \code{cao_threshold}. Any other value is an error naming the
    argument.}
  \item{theiler_window}{as for \code{\link{false_nearest_neighbours}}.}
  \item{fnn_threshold, cao_threshold}{the thresholds of the two rules.}
  \item{threads}{threads of the native neighbour search.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{panels to draw, any of the four (an exact name or a unique
    prefix; any other value is an error naming \code{which}). Several panels go
    into the caller's \code{par(mfrow)} layout when one is set, one per frame,
    else into a layout of their own.}
  \item{...}{graphical parameters for \code{plot}; unused by the other methods.}
}
\details{
The delay (\code{delay_method = "mutual_information"}), in this order:
\enumerate{
  \item the first clear minimum of the mutual information, when there is one
    (a local minimum standing more than three standard deviations of the
    estimator's independence level above that level, with a rise of more than
    three after it; see \code{\link{mutual_information}});
  \item otherwise delay 1 when the autocorrelation falls below \eqn{1/e} at
    lag 1 or 2: successive samples are already nearly independent, as for a
    map (the Henon map's mutual information falls straight to the noise level)
    or for noise;
  \item otherwise the autocorrelation's \eqn{1/e} lag.
}
\code{delay_criterion} says which decided (\code{"mutual_information_minimum"},
\code{"autocorrelation_fast_decay"}, \code{"autocorrelation_one_over_e"}),
\code{delay_rule} says it in words, and print shows it.

The dimension: both methods run on one neighbour search per dimension.
\code{dimension_agreement} is \code{"agree"}, \code{"differ"} (both give a
dimension, not the same), \code{"fnn_only"}, \code{"cao_only"} or
\code{"neither"}; any disagreement is reported in \code{notes} and in print.
When Cao's \eqn{E_2} test finds the data stochastic (see
\code{\link{cao_embedding}}), no dimension is suggested whatever the chosen
method says, with a note.

Checked on: the Henon map (20000 points: delay 1, dimension 2 from both
methods), the Lorenz system's \eqn{x} at \eqn{dt = 0.01} (delay 15--22 samples,
dimension 3--5), AR(2) processes (oscillating, monotone and alternating:
stochastic, no dimension) and the logistic map (delay 1; false nearest
neighbours give 1, Cao's \eqn{E_1} 2, reported as a disagreement).
}
\value{
An object of class \code{chaosbox_embedding_choice}: a list with \code{delay},
\code{dimension} (\code{NA} when the rule finds none, with a note),
\code{delay_rule}, \code{delay_criterion}, \code{delay_method},
\code{dimension_method}, \code{dimension_agreement}, \code{theiler_window}, the four results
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
