\name{transfer_entropy}
\alias{transfer_entropy}
\alias{print.chaosbox_transfer_entropy}
\alias{summary.chaosbox_transfer_entropy}
\alias{print.summary.chaosbox_transfer_entropy}
\alias{coef.chaosbox_transfer_entropy}
\alias{as.data.frame.chaosbox_transfer_entropy}
\alias{plot.chaosbox_transfer_entropy}
\title{Transfer entropy between two series, optionally conditional on others}
\description{
Transfer entropy (Schreiber 2000) in both directions between two series, in
nats: how much the past of the source tells about the target's next value
beyond the target's own past and the pasts of any conditioning series. The
nearest-neighbour estimator of Kraskov, Stögbauer and Grassberger (2004) in
its conditional form (Frenzel and Pompe 2007), or histograms; the effective
(bias-corrected) value and a surrogate test of the source.
}
\usage{
transfer_entropy(x, y, z = NULL, method = c("ksg", "binned"), target_dimension = 1,
                 source_dimension = 1, delay = NULL, neighbours = 4, bins = 8,
                 binning = c("equal_width", "equal_count"), theiler_window = NULL,
                 n_surrogates = 99,
                 surrogate_method = c("iaaft", "aaft", "phase", "shuffle", "seasonal", "twin"),
                 period = NULL, seed = NULL, threads = getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_transfer_entropy}(x, digits = 3, ...)
\method{summary}{chaosbox_transfer_entropy}(object, ...)
\method{coef}{chaosbox_transfer_entropy}(object, ...)
\method{as.data.frame}{chaosbox_transfer_entropy}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_transfer_entropy}(x, which = c("x_to_y", "y_to_x"), ...)
}
\arguments{
  \item{x, y}{two numeric series of the same length, sampled at the same
    times, without missing values. For the methods, \code{x} is a result.}
  \item{z}{\code{NULL}, or series to condition on: a vector, or a matrix or
    data frame with one series a column, of the length of \code{x}.}
  \item{method}{\code{"ksg"} (nearest neighbours) or \code{"binned"}.}
  \item{target_dimension}{values \eqn{k} of the target's past.}
  \item{source_dimension}{values \eqn{l} of the source's past (and of each
    conditioning series' past).}
  \item{delay}{spacing of the past values, in samples; \code{NULL} (the default) is 1.}
  \item{neighbours}{joint neighbours \eqn{K} of the nearest-neighbour estimator.}
  \item{bins}{bins per series for \code{"binned"}.}
  \item{binning}{\code{"equal_width"} (the series' range cut into equal bins,
    as \code{\link{mutual_information}} cuts it) or \code{"equal_count"}
    (bins of equal occupation by rank).}
  \item{theiler_window}{for \code{"ksg"}: pairs of vectors closer in time than
    \eqn{w} are neither neighbours nor counted; by default the larger
    of the first lags at which the autocorrelations of \code{x} and \code{y}
    fall below \eqn{1/e}.}
  \item{n_surrogates}{surrogates of the source for each direction (0: no test).}
  \item{surrogate_method, period}{as for \code{\link{cross_map}}; twin
    surrogates of the source are made from its delay vectors of
    \code{max(2, source_dimension)} values at spacing \code{delay}.}
  \item{seed}{\code{NULL} or a whole number: the surrogates derive from it.}
  \item{threads}{number of native threads; results are identical for every
    value.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{which}{the directions \code{plot} draws.}
  \item{...}{further graphical arguments for \code{plot}; ignored elsewhere.}
}
\details{
For \code{"x_to_y"}, at every time \eqn{t} with a full past,
\deqn{T_{x \to y} = I(y_{t+1}; x^{(l)}_t \mid y^{(k)}_t, z^{(l)}_t),}
\eqn{s^{(d)}_t = (s_t, s_{t-\tau}, \ldots, s_{t-(d-1)\tau})}; \code{"y_to_x"}
swaps the roles.

\strong{Nearest neighbours}: \eqn{\epsilon_i} is the maximum-norm distance of
vector \eqn{i} to its \eqn{K}-th neighbour in the joint space (exact search,
the Theiler window applied), and
\deqn{T = \psi(K) - \langle \psi(n_{FC} + 1) + \psi(n_{SC} + 1) - \psi(n_C + 1) \rangle}
with \eqn{n} the vectors strictly closer than \eqn{\epsilon_i} in the spaces of
(future, condition), (condition, source) and the condition alone. The sums are
formed in blocks and added in a fixed order. Vectors with \eqn{\epsilon_i = 0}
(repeated values) are left out; when they are more than 1 \% the estimate is
refused (\code{NA} and a note): use \code{"binned"}, or add noise below the
resolution.

\strong{Binned}: each series is cut into bins once (over its whole range) and
\eqn{T = H(F, C) + H(C, S) - H(C) - H(F, C, S)} from the plug-in entropies of
the joint bins.

\strong{Effective transfer entropy} (Marschinski and Kantz 2002): the estimate
minus the mean over surrogates of the source, which removes the estimator's
bias at finite length; \eqn{p = (1 + \#\{T^* \ge T\})/(n + 1)}.

Accuracy: on a linear Gaussian VAR(1), whose transfer entropy is half the log
ratio of the residual variances of the restricted and full regressions
(Barnett, Barrett and Seth 2009), the \code{"ksg"} estimate with \eqn{K = 4}
at \eqn{N = 10^4} is within 5 \% of the exact value (the tests check both the
raw and the effective value).
}
\value{
An object of class \code{"chaosbox_transfer_entropy"}: \code{table} (per
direction: \code{te}, \code{effective}, the surrogates' mean and standard
deviation, \code{p_value}, the vectors used), \code{estimate} (also
\code{coef()}), \code{null} (the surrogates' values per direction) and the
settings. No \code{tidy()} method yet.
}
\references{
Schreiber, T. (2000) Measuring information transfer. \emph{Physical Review
Letters} 85, 461--464.

Kraskov, A., Stögbauer, H. and Grassberger, P. (2004) Estimating mutual
information. \emph{Physical Review E} 69, 066138.

Frenzel, S. and Pompe, B. (2007) Partial mutual information for coupling
analysis of multivariate time series. \emph{Physical Review Letters} 99,
204101.

Marschinski, R. and Kantz, H. (2002) Analysing the information flow between
financial time series. \emph{European Physical Journal B} 30, 275--281.

Barnett, L., Barrett, A. B. and Seth, A. K. (2009) Granger causality and
transfer entropy are equivalent for Gaussian variables. \emph{Physical Review
Letters} 103, 238701.
}
\seealso{\code{\link{cross_map}}, \code{\link{mutual_information}}}
\examples{
set.seed(1)
n <- 2000
x <- as.numeric(arima.sim(list(ar = 0.5), n))
y <- c(0, 0.5 * x[-n]) + rnorm(n)
r <- transfer_entropy(x, y, n_surrogates = 19, seed = 1, threads = 1)
r
plot(r)
}
