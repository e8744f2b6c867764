\name{correlation_entropy}
\alias{correlation_entropy}
\alias{print.chaosbox_entropy}
\alias{summary.chaosbox_entropy}
\alias{print.summary.chaosbox_entropy}
\alias{coef.chaosbox_entropy}
\alias{as.data.frame.chaosbox_entropy}
\alias{plot.chaosbox_entropy}
\title{Correlation entropy K2 from a sweep of correlation sums}
\description{
The correlation entropy (Grassberger and Procaccia 1983) from correlation sums
of consecutive embedding dimensions:
\eqn{K_2(m, r) = \ln (C_m(r) / C_{m+1}(r))} per delay time, divided by the delay
times the sampling step to give nats per time unit when the step is known. The
value is read over a range of radii where \eqn{K_2} is flat and reported only when
it has saturated across the embedding dimensions.
}
\usage{
correlation_entropy(x, dimensions = 1:10, delay = NULL, radii = NULL,
                    theiler_window = NULL, tolerance = 0.1, min_points = 3,
                    max_slope = 0.1, saturation_tolerance = 0.1, min_pairs = 10,
                    beyond = 2, upper_bound = Inf, ...)

\method{print}{chaosbox_entropy}(x, digits = 4, ...)
\method{summary}{chaosbox_entropy}(object, ...)
\method{print}{summary.chaosbox_entropy}(x, digits = 4, ...)
\method{coef}{chaosbox_entropy}(object, ...)
\method{as.data.frame}{chaosbox_entropy}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_entropy}(x, which = c("radius", "dimension"), ...)
}
\arguments{
  \item{x}{a \code{\link{correlation_sums}} result over at least two consecutive
    dimensions of a series, or a series (then \code{dimensions}, \code{delay},
    \code{radii}, \code{theiler_window} and \code{...} go to
    \code{correlation_sums}), or a \code{\link{suggest_embedding}} result (its
    series and delay); for the methods, a result.}
  \item{dimensions, delay, radii, theiler_window}{the sweep, when \code{x} is a series.
    \code{delay = NULL} (default) takes the input's own delay (a
    \code{suggest_embedding} result, a series with a \code{delay} attribute, the
    sweep of correlation sums), else 1, as \code{correlation_sums} does.
    \eqn{K_2} is a rate per delay time, converted to the time unit by the delay
    times the sampling step.}
  \item{tolerance}{a plateau's values lie within \code{tolerance} times their
    median (at least 0.1 in absolute terms).}
  \item{min_points}{least number of radii in a plateau.}
  \item{max_slope}{largest magnitude of the least-squares slope of \eqn{K_2} against
    \eqn{\ln r} over a plateau. Noise gives \eqn{K_2 \approx -\ln(2r)}, slope \eqn{-1},
    at every \eqn{m}.}
  \item{saturation_tolerance}{\eqn{\tau} of the saturation rule of
    \code{\link{estimate}}, applied to the per-dimension estimates.}
  \item{beyond}{dimensions the rule asks for beyond the one where the estimates
    converge (default 2); raised to \eqn{\lceil \tau / \mathrm{delay} \rceil}{ceiling(tau / delay)}
    for the series' correlation time \eqn{\tau}; the value used is in the result's \code{beyond}.}
  \item{upper_bound}{a value (in \code{unit}) above which a saturated estimate is
    refused, verdict \code{"above bound"}: for instance the sum of the positive
    Lyapunov exponents, since \eqn{K_2 \le K_1 \le \sum \lambda^+} (for the Lorenz
    flow 0.906 per time unit). \code{Inf} (default) for none.}
  \item{min_pairs}{cells whose sum at \eqn{m+1} counts fewer pairs are not used.}
  \item{...}{for \code{correlation_entropy}, further arguments of
    \code{correlation_sums}; for \code{plot}, graphical parameters; unused by the
    other methods.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{panels: \eqn{K_2} against the radius per dimension, and the plateau
    means against the dimension.}
}
\details{
The plateau is the longest run of consecutive radii over which \eqn{K_2} of the
largest pair of dimensions is flat by both tests above (the smallest spread breaks
ties); each dimension's estimate is the mean of its \eqn{K_2} over that run.
Radii at or below the data's resolution (the smallest non-zero difference of
two values: such radii count only identical vectors) and cells whose sum at
\eqn{m + 1} holds fewer than \code{min_pairs} pairs are left out of the plateau.
A plateau whose radii all count the same pairs (radii between two steps of
the data's resolution, as for integer counts) is flat by construction:
\code{"dominated by ties"}, \code{NA}.
Saturation follows the one verdict pipeline that \code{\link{estimate}} documents
for the dimensions, applied to the per-dimension estimates (with a floor of 0.1
nats per delay time), with tolerances from their standard errors
(\code{standard_error}): the Poisson error of the pair counts,
\eqn{\sqrt{1/n_{m+1} - 1/n_m}}{sqrt(1/n[m+1] - 1/n[m])} averaged over the plateau's radii (the pairs
at \eqn{m + 1} are a subset of those at \eqn{m}; Kantz & Schreiber 2004, sec.
6.4), with the spread of \eqn{K_2} over those radii divided by the square root
of their number. The estimates must converge (the last increment within two
standard errors of a difference, no creep beyond the scatter about the trend
of the last dimensions) and hold for \code{beyond}
dimensions past the one where they do, and at least as many as it takes to
span the series' correlation time \eqn{\tau} (its 1/e autocorrelation lag;
\eqn{\lceil \tau / \mathrm{delay} \rceil}{ceiling(tau / delay)} dimensions):
\eqn{K_2} is a rate per unit time, and consecutive dimensions a small delay apart
share all but one coordinate, so their agreement over less than the time the
series stays correlated says little. A finely sampled flow shows why: the
Lorenz series (5,000 points, \eqn{dt = 0.01}, delay 5, window 50) holds near
2.24 per time unit over \eqn{m = 11}--14 and falls later; it was once called
saturated there, above \eqn{K_1 = 0.906}, and is now refused (\code{"needs more
dimensions"}; over 2--24 \code{"not saturated"}). Published values:
\eqn{K_2 = 0.325 \pm 0.02}{K2 = 0.325 +- 0.02} nats per iteration for the Henon
map (Grassberger & Procaccia 1983; 20,000 points give about 0.36 at \eqn{m = 7},
approaching from above) and \eqn{K_2 \le K_1 = 0.906} per time unit for the
Lorenz flow; the package gives no Lorenz value from 5,000--10,000 points. Values that wander with \eqn{m} (a short
Lorenz series gives 1.2--1.46 per time unit from one dimension to the next) are
\code{"not saturated"}, however close the last few happen to be. Without a
plateau, without saturation or above \code{upper_bound} the value is \code{NA},
\code{verdict} and \code{note} say why (the print shows the verdict before the
number); the estimates by dimension are kept. Advice to extend the sweep
names the \code{dimensions} to pass: \eqn{K_2} at \eqn{m} compares the sums at
\eqn{m} and \eqn{m + 1}, so the Henon map from 20,000 samples at
\code{dimensions = 1:12}, converged only at \eqn{m = 10}--11, is told to
extend them to 13. On power-law noise a refusal advises a test against linear
surrogates instead (see \code{\link{estimate}}).
}
\value{
An object of class \code{chaosbox_entropy}: a list with \code{k2} (dimensions
\eqn{\times} radii, nats per delay time), \code{radii}, \code{dimensions},
\code{per_dimension} (in \code{unit}), \code{standard_error} (of each, in
\code{unit}), \code{value} (in \code{unit}, or \code{NA}),
\code{per_delay}, \code{unit}, \code{region}, \code{points}, \code{saturated},
\code{verdict}, \code{saturation} (the rule's evidence), \code{upper_bound},
\code{note} and the correlation sums (\code{sums}).
}
\references{
Grassberger, P. and Procaccia, I. (1983). Estimation of the Kolmogorov entropy
from a chaotic signal. \emph{Physical Review A} 28, 2591--2593.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis}, 2nd
ed. Cambridge University Press, ch. 6 and 11.
}
\seealso{\code{\link{correlation_sums}}}
\examples{
x <- henon_map(5000)[, "x"]
e <- correlation_entropy(x, dimensions = 1:6, delay = 1, theiler_window = 1)
e
plot(e)
}
