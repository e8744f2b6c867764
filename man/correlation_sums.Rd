\name{correlation_sums}
\alias{correlation_sums}
\alias{phase_space_correlation_sums}
\title{Correlation sums and the correlation dimension}
\description{
The correlation sum \eqn{C(r)} is the fraction of pairs of delay vectors closer
than \eqn{r} in the maximum norm. \code{correlation_sums} computes it for a range
of embedding dimensions of a series at once; \code{phase_space_correlation_sums}
for one given phase space. The correlation dimension is the slope of
\eqn{\log C} against \eqn{\log r} over a scaling region.
}
\usage{
correlation_sums(x, dimensions = NULL, delay = NULL, radii = NULL,
                 theiler_window = NULL, boxes = NULL,
                 threads = getOption("chaosbox.threads", 2L))
phase_space_correlation_sums(x, radii = NULL, theiler_window = NULL, boxes = NULL,
                             dimension = NULL, delay = NULL,
                             threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x}{a numeric series of finite values (a vector or \code{ts}), which
    needs \code{dimensions} (or \code{dimension}); or a phase space: a matrix
    (rows are vectors, in time order) or a \code{\link{delay_embed}} result.
    \code{correlation_sums} given a phase space works at its own dimension.}
  \item{dimensions}{for a series: consecutive embedding dimensions in increasing
    order, such as \code{1:5}. Required for a series; \code{NULL} for a phase space
    (given with one, an error that says how to pass one of its columns as the
    series, such as \code{x[, 1]}).}
  \item{dimension}{for \code{phase_space_correlation_sums} given a series: the
    embedding dimension; \code{NULL} for a phase space.}
  \item{delay}{for a series: embedding delay in samples, \eqn{\ge 1} (default 1).}
  \item{radii}{strictly decreasing positive radii; by default \code{\link{log_radii}(x)}.}
  \item{theiler_window}{\eqn{w}, a whole number \eqn{\ge 0}: a pair of vectors
    \eqn{i \ne j} counts only when \eqn{|i - j| \ge w} (so 0 and 1 both exclude
    only the self pair). The same convention holds in every function of the
    package. By default the autocorrelation time of the series (see
    \code{\link{chaosbox-package}}).}
  \item{boxes}{boxes per side of the search grid (3 to 46340); by default from the
    number of vectors and the ratio of the data's span to the largest radius.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
For a series only the \eqn{n = N - (m_{max} - 1)\tau} vectors that exist at the
largest dimension take part, at every dimension. The sums are the fraction of
the eligible pairs (\eqn{i < j < n}, \eqn{j - i \ge \max(w, 1)}) that are closer
than the radius: the exact integer count of such pairs divided once by the
number of eligible pairs, so \eqn{C(r) = 1} exactly for a radius above the span
of the data, and the same vectors give the same sums as a series and as a
matrix. The native routines add \eqn{1/P'} once per pair, with \eqn{P'} a count
that depends on their own window test; their sums are kept as
\code{raw_sums}, and the counts are read back from them exactly (the repeated
addition is walked binade by binade) into \code{counts}. \code{sums * pairs}
equals \code{counts} up to the one rounding of the division.

The estimate applies the saturation rule of \code{\link{estimate}}: a value only
when the slopes over the scaling region converge across the dimensions within
their standard errors (the last increment and the trend inside the scatter,
\code{beyond} = 2 dimensions past the one where they converge) and stay below
the Eckmann--Ruelle bound
\eqn{2\log_{10} N}{2 log10 N}; otherwise \code{NA} with \code{estimate$verdict}
(\code{"not saturated"}, \code{"needs more dimensions"}, \code{"no plateau"},
\code{"above bound"}, \code{"dominated by ties"}, \code{"no scaling region"}) and \code{estimate$note}. White noise, linear
Gaussian surrogates, AR processes and detrended \code{co2} are
\code{"not saturated"}, each note saying which dimensions to try or that no
extension helps; the logistic map at \eqn{r = 4} (5,000 samples, dimensions
1--6) gives 1.02, the Ikeda map (3,000 samples) 1.73, the Lorenz \eqn{x} series
(5,000 samples, dimensions 2--7, delay 10) 2.11. The automatic region avoids
the edges: sums of 0.2 and more, fewer than 50 pairs, and radii where
identical vectors make up half the pairs are out. Radii at or below the data's resolution are kept out of
the automatic region and duplicated vectors are reported in
\code{estimate$ties} and \code{estimate$warning} (see \code{\link{estimate}}).
With a single dimension saturation is not tested (\code{saturated} is
\code{NA}, verdict \code{"not tested"}).
}
\value{
An object of class \code{chaosbox_correlation_sums}: a list with \code{sums} (a
matrix, one row per dimension and one column per radius), \code{radii},
\code{raw_sums} (the routine's own), \code{dimensions}, \code{delay}, \code{dt},
\code{theiler_window}, \code{vectors}, \code{pairs} (the eligible pairs),
\code{counts} (the exact pair counts, whole numbers; \code{raw_sums} are these
counts added up in steps of \eqn{1/P'} (see Details), \code{sums} the counts
over \code{pairs}),
\code{ties} (the data's resolution and duplicated vectors) and \code{estimate}, the correlation dimension over an
automatically found scaling region (see \code{\link{estimate}}). Methods:
\code{print}, \code{summary}, \code{coef}, \code{confint},
\code{as.data.frame} and \code{plot} (see \code{\link{chaosbox-methods}}).
}
\references{
Grassberger, P. and Procaccia, I. (1983). Characterization of strange attractors.
\emph{Physical Review Letters} 50, 346--349.

Theiler, J. (1986). Spurious dimension from correlation algorithms applied to
limited time-series data. \emph{Physical Review A} 34, 2427--2432.

Eckmann, J.-P. and Ruelle, D. (1992). Fundamental limitations for estimating
dimensions and Lyapunov exponents in dynamical systems. \emph{Physica D} 56,
185--187.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis}, 2nd
ed. Cambridge University Press, ch. 6.
}
\seealso{\code{\link{generalized_correlation_sums}}, \code{\link{estimate}}}
\examples{
x <- henon_map(4000)[, "x"]
cs <- correlation_sums(x, dimensions = 1:4, theiler_window = 5)
cs
plot(cs)
estimate(cs, region = c(0.01, 0.2))$estimate
ps <- delay_embed(x, 2)
phase_space_correlation_sums(ps, radii = c(0.2, 0.1, 0.05), theiler_window = 5)$sums
}
