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
                 theiler_window = NULL, boxes = NULL)
phase_space_correlation_sums(x, radii = NULL, theiler_window = NULL, boxes = NULL,
                             dimension = NULL, delay = NULL)
}
\arguments{
\item{dimension}{for \code{phase_space_correlation_sums} given a series: the
  embedding dimension; \code{NULL} for a phase space.}
  \item{x}{for \code{correlation_sums}, a numeric series of finite values; for
    \code{phase_space_correlation_sums}, a phase-space matrix (rows are vectors,
    in time order). For the methods, a result.}
  \item{dimensions}{consecutive embedding dimensions in increasing order, such as \code{1:5}.}
  \item{delay}{embedding delay in samples, \eqn{\ge 1}.}
  \item{radii}{strictly decreasing positive radii; by default \code{\link{log_radii}(x)}.}
  \item{theiler_window}{pairs closer in time are not counted. For a series a pair
    \eqn{i < j} counts when \eqn{j - i \ge w}; for a phase space when \eqn{j - i > w}.
    By default the autocorrelation time of the series (see \code{\link{chaosbox-package}}).}
  \item{boxes}{boxes per side of the search grid (3 to 46340); by default from the
    number of vectors and the ratio of the data's span to the largest radius.}
}
\details{
For a series only the \eqn{n = N - (m_{max} - 1)\tau} vectors that exist at the
largest dimension take part, at every dimension. Each counted pair adds
\eqn{1 / (0.5 (n - w)(n - w + 1))} to every radius it is closer than, so the sums
are normalised by that count (with \eqn{N} rows in place of \eqn{n} for a phase space).
}
\value{
An object of class \code{chaosbox_correlation_sums}: a list with \code{sums} (a
matrix, one row per dimension and one column per radius), \code{radii},
\code{dimensions}, \code{delay}, \code{theiler_window}, \code{vectors},
\code{normaliser} and \code{estimate}, the correlation dimension over an
automatically found scaling region (see \code{\link{estimate}}). \code{print}
shows the sums, their local slopes and the estimate and returns \code{x}
invisibly; \code{plot} draws \eqn{\log C} against \eqn{r} and the local slopes,
with the scaling region shaded and the fitted line.
}
\references{
Grassberger, P. and Procaccia, I. (1983). Characterization of strange attractors.
\emph{Physical Review Letters} 50, 346--349.

Theiler, J. (1986). Spurious dimension from correlation algorithms applied to
limited time-series data. \emph{Physical Review A} 34, 2427--2432.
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
