\name{estimate}
\alias{estimate}
\alias{estimate.default}
\alias{estimate.chaosbox_correlation_sums}
\alias{estimate.chaosbox_information}
\alias{estimate.chaosbox_divergence}
\title{Slope estimates over a scaling region}
\description{
Fits the dimension or exponent of a result over a scaling region, found
automatically or chosen by the user, and returns the result with its
\code{estimate} replaced. Every result is estimated automatically when it is made;
\code{plot} shades the region and draws the fitted line.
}
\usage{
estimate(x, region = NULL, ...)

\method{estimate}{chaosbox_correlation_sums}(x, region = NULL, tolerance = 0.1,
         min_points = 4, saturation_tolerance = 0.1, ...)
\method{estimate}{chaosbox_information}(x, region = NULL, tolerance = 0.15,
         min_points = 3, bias_correction = TRUE, saturation_tolerance = 0.1, ...)
\method{estimate}{chaosbox_divergence}(x, region = NULL, tolerance = 0.2,
         min_points = 3, ...)
\method{estimate}{default}(x, region = NULL, ...)
}
\arguments{
\item{saturation_tolerance}{largest spread of the slopes of the last
  three embedding dimensions, relative to their mean (at least 1), for the
  estimate to count as saturated.}
  \item{x}{a result of \code{\link{correlation_sums}}, \code{\link{generalized_correlation_sums}}
    (or their phase-space forms), \code{\link{information_dimension}} or
    \code{\link{lyapunov_divergence}}; for \code{print}, an estimate.}
  \item{region}{\code{c(lower, upper)}: radii for correlation sums, masses for
    information-dimension data, time steps for a divergence curve; both ends
    included. \code{NULL} finds the region automatically.}
  \item{tolerance}{the automatic region is the longest run of consecutive points
    whose local slopes agree within this fraction of their median (the smallest
    spread breaking ties); with no such run of \code{min_points} points, the run of
    \code{min_points} points with the smallest spread. For a divergence curve,
    the largest range of the slopes of its radii, relative to their mean, for
    the exponent to be reported (see \code{\link{lyapunov_divergence}}).}
  \item{min_points}{least number of points of an automatic region.}
  \item{bias_correction}{for information-dimension data: regress the digamma form
    of the log mass (see \code{\link{information_dimension}}) rather than the nominal masses.}
  \item{...}{unused.}
}
\details{
Correlation sums are fitted on \eqn{\log_{10} C} against \eqn{\log_{10} r} (divided
by \eqn{q - 1} for order-\eqn{q} sums) at every dimension over one region, found on
the largest dimension where each sum holds at least 10 pairs; the estimate is
the slope at the largest dimension, the slopes of all dimensions are in
\code{fits}. A divergence curve is fitted on its values against the step, by
its own region rule (see \code{\link{lyapunov_divergence}}).

The automatic region follows the slope-distribution method of Deshmukh et al.
(2021): every stretch of at least a tenth of the points gets a least-squares
slope, weighted by its length and straightness; the mode of that distribution
is the slope the curve keeps longest. The region is the longest straight
stretch within \code{tolerance} of the mode that lies after the initial
transient (where the local slope exceeds the mode by more than three
tolerances) and before saturation (where it falls below half of it). The cost
is quadratic in the number of points, computed as whole-vector arithmetic;
curves longer than 1,000 points are searched on 1,000 of them.

\code{estimate()} is kept for choosing another region; the standard accessors
\code{coef()} and \code{confint()} read the result (see
\code{\link{chaosbox-methods}}).
}
\value{
\code{x} with \code{x$estimate} an object of class \code{chaosbox_estimate}: a list
with \code{quantity}, \code{symbol}, \code{value} (\code{NA} when no region is
usable or the slopes do not saturate), \code{unit}, \code{region}, \code{points}
(indices of the fitted points), \code{automatic}, \code{fit} (intercept, slope,
its standard error and degrees of freedom), \code{fits} (one row per dimension),
\code{scale} (from the fitted slope to the value), \code{saturated} and a
\code{note} when something is wrong.
}
\examples{
x <- henon_map(4000)[, "x"]
cs <- correlation_sums(x, dimensions = 2:3, theiler_window = 5)
cs$estimate
estimate(cs, region = c(0.02, 0.2))$estimate
}
