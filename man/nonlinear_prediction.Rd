\name{nonlinear_prediction}
\alias{nonlinear_prediction}
\alias{simplex_projection}
\alias{smap}
\alias{prediction_error}
\alias{print.chaosbox_prediction}
\alias{summary.chaosbox_prediction}
\alias{print.summary.chaosbox_prediction}
\alias{coef.chaosbox_prediction}
\alias{as.data.frame.chaosbox_prediction}
\alias{plot.chaosbox_prediction}
\title{Nonlinear prediction: locally constant forecasts, simplex projection and S-maps}
\description{
Leave-one-out forecasts of a series from its own delay vectors, and their
error as a function of the horizon, the embedding dimension and (for S-maps)
the nonlinearity parameter \eqn{\theta}. Each vector is forecast from the
others with a Theiler exclusion: vector \eqn{j} helps to forecast vector
\eqn{i} only when \eqn{|i - j| \ge w} (and never \eqn{j = i}).
}
\usage{
nonlinear_prediction(x, dimensions = 1:10, delay = NULL, horizons = 1:10,
  neighbours = 5, radius = NULL, theiler_window = NULL, threads =
  getOption("chaosbox.threads", 2L), y = NULL, dimension, horizon)

simplex_projection(x, dimensions = 1:10, delay = NULL, horizons = 1,
  neighbours = NULL, theiler_window = NULL, threads =
  getOption("chaosbox.threads", 2L), y = NULL, dimension, horizon)

smap(x, dimensions = 2, delay = NULL, theta = c(0, 0.1, 0.3, 0.5, 0.75, 1,
  1.5, 2, 3, 4, 6, 8), horizons = 1, theiler_window = NULL, threads =
  getOption("chaosbox.threads", 2L), y = NULL, dimension, horizon)

prediction_error(x, dimension = 3, delay = NULL, horizon = 1, neighbours = 5,
  theiler_window = NULL, method = c("locally_constant", "simplex"), threads =
  getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_prediction}(x, digits = 4, ...)
\method{summary}{chaosbox_prediction}(object, ...)
\method{coef}{chaosbox_prediction}(object, ...)
\method{as.data.frame}{chaosbox_prediction}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_prediction}(x, which = NULL, ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) without missing values, or a
    phase space (a matrix, or a \code{\link{delay_embed}} result). For the
    methods, a result.}
  \item{dimensions}{embedding dimensions of a series to sweep (one or more whole
    numbers); not allowed with a phase space, whose own dimension is used.}
  \item{dimension}{for \code{prediction_error}, the one embedding dimension; for the
    others, the old name of \code{dimensions}: still accepted for this release, with a deprecation warning.}
  \item{delay}{embedding delay of a series, in samples; by default that of a
    \code{\link{suggest_embedding}} result, else 1.}
  \item{horizons}{forecast horizons to sweep, in samples (one or more whole numbers).}
  \item{horizon}{for \code{prediction_error}, the one horizon; for the others, the
    old name of \code{horizons}: still accepted for this release, with a deprecation warning.}
  \item{neighbours}{number \eqn{k} of nearest neighbours. Simplex projection
    uses \eqn{m + 1} by default, the vertices of a simplex around the vector.}
  \item{radius}{for \code{nonlinear_prediction}: instead of \eqn{k}
    neighbours, every vector closer than \code{radius} in the maximum norm; a
    vector without such neighbours is not forecast (counted in the note).}
  \item{theiler_window}{the window \eqn{w}; by default the first lag at which the
    autocorrelation of the series falls below \eqn{1/e}.}
  \item{theta}{S-map nonlinearity parameters, distinct numbers \eqn{\ge 0}.}
  \item{method}{the forecast behind \code{prediction_error}.}
  \item{threads}{number of threads; the forecasts are identical for every value.}
  \item{y}{for cross prediction: a second series without missing values,
    aligned sample by sample with the series \code{x} (or row by row with a
    phase space), whose futures are forecast from the neighbours of
    \code{x}'s vectors. \code{NULL} (the default) forecasts \code{x} itself;
    \code{y = x} gives the same forecasts bit for bit.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{which}{the panel of \code{plot}: \code{"horizon"} (error against horizon,
    one line per dimension), \code{"dimension"} (against dimension, one line
    per horizon) or, for S-maps, \code{"theta"}.}
  \item{...}{further graphical arguments for \code{plot}; ignored elsewhere.}
}
\details{
For a series, the vectors of every dimension are aligned on the same present
times \eqn{t} (the time of a vector's last coordinate), from
\eqn{(M - 1)\tau + 1} to \eqn{N - H} with \eqn{M} the largest dimension and
\eqn{H} the largest horizon, and the forecast of horizon \eqn{h} is
\eqn{x_{t+h}}: every dimension and horizon is scored on the same vectors and
learns from the same vectors. For a phase space, row \eqn{i + h} is the
future of row \eqn{i} and its last column is forecast.

\strong{Locally constant predictor} (Farmer and Sidorowich 1987; Kantz and
Schreiber 2004): the mean future of the \eqn{k} nearest vectors in the maximum
norm (exact neighbours, ties in distance to the earlier vector), or of every
vector closer than \code{radius}. The horizons are taken in groups (ten, or
more while a group holds fewer than \eqn{2^{20}} forecasts): each vector is
forecast for a group's horizons in one pass over its neighbours (a
box-assisted search for the radius), and the error table is built horizon by
horizon, so the working memory grows with the number of vectors (times
\eqn{k} for the nearest neighbours), not with vectors times horizons. Beyond
a group the neighbour search is repeated, the price of that bound. The
forecasts are the same for every grouping and every thread count.

\strong{Simplex projection} (Sugihara and May 1990): the \eqn{k} nearest
vectors in the Euclidean norm, weighted by \eqn{\exp(-d/d_1)} with \eqn{d_1}
the nearest distance (weights below \eqn{10^{-6}} are raised to it; when
\eqn{d_1 = 0} the vectors at distance 0 get weight 1). Its exact search
compares every pair of vectors: 5,000 vectors over ten dimensions take about
a second on one thread.

\strong{S-map} (Sugihara 1994): a linear map \eqn{y = b_0 + b \cdot x} fitted to
every eligible vector, each equation multiplied by
\eqn{\exp(-\theta d / \bar d)} (\eqn{d} its Euclidean distance from the vector
forecast, \eqn{\bar d} the mean of these distances). \eqn{\theta = 0} is a
global linear autoregression; forecasts that improve as \eqn{\theta} grows are
the signature of nonlinear dynamics, and \code{summary()} reports the error at
\eqn{\theta = 0} minus the smallest error. Its cost grows with the square of
the number of vectors (every vector enters every fit): a few thousand
vectors take seconds.

\strong{Cross prediction}: with \code{y}, every method finds the neighbours
among \code{x}'s delay vectors exactly as above and forecasts
\eqn{y_{t+h}} from the neighbours' futures of \code{y}, at the same horizons
(the error is then relative to the spread of \code{y}). When \code{x} is
driven by \code{y}, the states of \code{x} carry \code{y}'s (Takens), and
\code{y} is forecast with skill from them; the states of a driver know
nothing of the series it drives, unless the coupling is strong enough to
synchronise the two. This is the idea behind convergent cross mapping
(Sugihara et al. 2012): skill in predicting \code{y} from \code{x} points to
\code{y} driving \code{x}.

The error is the root-mean-square forecast error divided by the standard
deviation of the values forecast (1: no better than their mean); \code{rho}
is the correlation of forecasts and values, Sugihara and May's measure. A
series without variation has no defined error: \code{NA} with a note.

\code{prediction_error} returns the error of one dimension and horizon as a
single number, a statistic for \code{\link{surrogate_test}}: nonlinear
determinism shows as an observed error far below those of the surrogates.
}
\value{
An object of class \code{chaosbox_prediction} (and \code{chaosbox_nonlinear_prediction},
\code{chaosbox_simplex} or \code{chaosbox_smap}): a list with \code{table} (a
data frame: \code{dimension}, \code{horizon}, \code{theta} for S-maps,
\code{neighbours} for simplex, \code{error}, \code{rho}, \code{predicted}
(vectors forecast)), \code{estimate} (the errors, named \code{m<dimension>_h<horizon>}),
\code{verdict}, \code{note}, \code{theiler_window}, \code{delay},
\code{vectors}, \code{cross} (whether \code{y} was given), and for S-maps \code{improvement}. \code{as.data.frame} adds
\code{lead_time} (horizon times the sampling step) when the series has one.
\code{prediction_error} returns a number.
}
\references{
Farmer, J. D. and Sidorowich, J. J. (1987). Predicting chaotic time series.
\emph{Physical Review Letters} 59, 845--848.

Sugihara, G. and May, R. M. (1990). Nonlinear forecasting as a way of
distinguishing chaos from measurement error in time series. \emph{Nature}
344, 734--741.

Sugihara, G. (1994). Nonlinear forecasting for the classification of natural
time series. \emph{Philosophical Transactions of the Royal Society A} 348,
477--495.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis},
2nd edition. Cambridge University Press.

Sugihara, G., May, R., Ye, H., Hsieh, C., Deyle, E., Fogarty, M. and Munch,
S. (2012). Detecting causality in complex ecosystems. \emph{Science} 338,
496--500.
}
\seealso{\code{\link{surrogate_test}}, \code{\link{sample_entropy}}}
\examples{
x <- henon_map(1000)[, "x"]
np <- nonlinear_prediction(x, dimension = 1:4, horizon = 1:5, theiler_window = 1)
np
plot(np)
simplex_projection(x, dimension = 1:4, theiler_window = 1)
s <- smap(x[1:400], dimension = 2, theta = c(0, 1, 4), theiler_window = 1)
summary(s)
prediction_error(x, dimension = 2, theiler_window = 1)
# Cross prediction: logistic maps, a driving b.
n <- 2000; a <- b <- numeric(n); a[1] <- 0.4; b[1] <- 0.2
for (t in 1:(n - 1)) {
  a[t + 1] <- a[t] * (3.8 - 3.8 * a[t])
  b[t + 1] <- b[t] * (3.5 - 3.5 * b[t] - 0.1 * a[t])
}
nonlinear_prediction(b, dimension = 2, horizon = 1, y = a)$table  # skill
nonlinear_prediction(a, dimension = 2, horizon = 1, y = b)$table  # none
}
