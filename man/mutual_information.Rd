\name{mutual_information}
\alias{mutual_information}
\alias{autocorrelation}
\alias{print.chaosbox_mutual_information}
\alias{summary.chaosbox_mutual_information}
\alias{print.summary.chaosbox_mutual_information}
\alias{as.data.frame.chaosbox_mutual_information}
\alias{plot.chaosbox_mutual_information}
\alias{print.chaosbox_autocorrelation}
\alias{summary.chaosbox_autocorrelation}
\alias{print.summary.chaosbox_autocorrelation}
\alias{as.data.frame.chaosbox_autocorrelation}
\alias{plot.chaosbox_autocorrelation}
\title{Average mutual information and autocorrelation over lags: choosing the delay}
\description{
\code{mutual_information} estimates the average mutual information between
\eqn{x(t)} and \eqn{x(t + \tau)} for lags \eqn{\tau = 0, \dots,} \code{max_lag}
and finds its first local minimum, the delay proposed by Fraser and Swinney
(1986). \code{autocorrelation} gives the autocorrelation function with its first
zero and its first fall below \eqn{1/e}.
}
\usage{
mutual_information(x, max_lag = NULL, bins = 16,
                   threads = getOption("chaosbox.threads", 2L))
autocorrelation(x, max_lag = NULL, threads = getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_mutual_information}(x, digits = 4, ...)
\method{summary}{chaosbox_mutual_information}(object, ...)
\method{print}{summary.chaosbox_mutual_information}(x, digits = 4, ...)
\method{as.data.frame}{chaosbox_mutual_information}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_mutual_information}(x, which = "mutual_information", ...)
\method{print}{chaosbox_autocorrelation}(x, ...)
\method{summary}{chaosbox_autocorrelation}(object, ...)
\method{print}{summary.chaosbox_autocorrelation}(x, digits = 4, ...)
\method{as.data.frame}{chaosbox_autocorrelation}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_autocorrelation}(x, which = "autocorrelation", ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) of finite values that is not
    constant; for the methods, a result.}
  \item{max_lag}{largest lag, a whole number of at least 1: the curves always start
    at lag 0, and a first minimum or fall needs at least one lag beyond it. By
    default the smaller of 100 and a quarter of the length (at least 1). Given
    explicitly it must leave at least \code{2 * bins} pairs
    (mutual information) or 2 pairs (autocorrelation) at that lag.}
  \item{bins}{number of equal-width bins, 2 to 1000.}
  \item{threads}{threads the lags are split over; results are identical for
    every value.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{the panel to draw (these results have one).}
  \item{...}{graphical parameters for \code{plot}; unused by the other methods.}
}
\details{
Bin rule: the range of the series is cut into \code{bins} bins of equal width
\eqn{w = (\max x - \min x) / \mathrm{bins}}; bin \eqn{k} holds the values with
\eqn{\min x + k w \le x < \min x + (k+1) w}, the maximum goes into the last bin.
For each lag the \eqn{N - \tau} pairs \eqn{(x_t, x_{t+\tau})} are counted in a
\code{bins} \eqn{\times} \code{bins} table and
\eqn{I(\tau) = \sum_{ab} p_{ab} \ln (p_{ab} / (p_a p_b))} (nats) with the marginals
\eqn{p_a, p_b} of that table. \eqn{I(0)} is the entropy of the binned series. The
estimate is biased upwards when the table has many cells per pair; keep
\code{bins} well below \eqn{\sqrt{N}}. The tables of many lags are counted
natively in one sweep over the series (integer counts, so the split of the lags
over \code{threads} does not matter); each sum of \eqn{n \ln n} is accumulated
as R's \code{sum} does, so the values are those of the same formula evaluated in
R on the same tables, to the bit.

The first minimum is the first lag whose value is below its predecessor and not
above its successor; \code{NA} when the curve falls to the end.

A first minimum may be a dip in the estimator's noise. For independent pairs,
\eqn{2 T I} is asymptotically \eqn{\chi^2} with \eqn{(k-1)^2} degrees of
freedom (\eqn{k} occupied bins, \eqn{T = N - \tau} pairs; the G test, and
Roulston 1999 for the bias of the estimator): the independence level
\eqn{(k-1)^2 / (2T)} nats with standard deviation \eqn{s = (k-1) / (\sqrt 2\, T)}
(\code{independence_level}, \code{independence_sd}, per lag). The first clear
minimum (\code{clear_minimum}) is the first local minimum more than \eqn{3 s}
above that level after which the curve rises by more than \eqn{3 s} before
falling below the minimum again; the search ends at the first lag where the
curve comes within \eqn{3 s} of the level (from there on the pairs look
independent). The Henon map and white noise have none; the Lorenz system's
first minimum is clear. Serial dependence widens the estimator's spread beyond
\eqn{s}, so the threshold of three is a lower bound on what counts as clear.
The plot draws the curve, its first minimum and, dotted, the independence level
plus \eqn{3 s}.

The autocorrelation is \eqn{r(k) = \sum_{t \le N-k} (x_t - \bar x)(x_{t+k} - \bar x) / \sum_t (x_t - \bar x)^2}
(as \code{\link{acf}}), summed directly for many lags in one native sweep
(partial sums over fixed blocks of 2048 samples, added in order, so the value of
a lag does not depend on \code{threads} or \code{max_lag}). It agrees with
\code{\link{acf}} to rounding (within \eqn{10^{-14}} on the package's tests;
they check \eqn{10^{-12}}).
}
\value{
\code{mutual_information}: an object of class \code{chaosbox_mutual_information},
a list with \code{lags}, \code{mi} (nats), \code{bins}, \code{first_minimum}
(a lag, or \code{NA}), \code{clear_minimum} (a lag, or \code{NA}),
\code{independence_level} and \code{independence_sd} (per lag),
\code{occupied_bins}, \code{length} and \code{dt} (the sampling step, or \code{NULL}).

\code{autocorrelation}: an object of class \code{chaosbox_autocorrelation} with
\code{lags}, \code{acf}, \code{first_zero} (the first lag with \eqn{r \le 0}),
\code{one_over_e} (the first lag with \eqn{r < 1/e}), \code{length} and \code{dt}.

\code{as.data.frame} gives one row per lag: \code{lag}, \code{time} (lag times the
sampling step, \code{NA} when unknown), \code{quantity}, \code{value}, and for the
mutual information \code{chosen} (the first minimum).
}
\references{
Fraser, A. M. and Swinney, H. L. (1986). Independent coordinates for strange
attractors from mutual information. \emph{Physical Review A} 33, 1134--1140.

Roulston, M. S. (1999). Estimating the errors on measured entropy and mutual
information. \emph{Physica D} 125, 285--294.
}
\seealso{\code{\link{suggest_embedding}}, \code{\link{false_nearest_neighbours}}}
\examples{
x <- lorenz_system(5000)[, "x"]
mi <- mutual_information(x, max_lag = 50)
mi
ac <- autocorrelation(x, max_lag = 50)
ac
plot(mi)
}
