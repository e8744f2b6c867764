\name{space_time_separation}
\alias{space_time_separation}
\title{Space-time separation plot}
\description{
For time separations \eqn{0, s, 2s, \ldots}, the distance below which given
fractions of the pairs of vectors that many steps apart lie: contour lines that
show how long temporal correlations last.
}
\usage{
space_time_separation(x, separations = 100, step = 1, fractions = 10, levels = NULL,
                      dimension = NULL, delay = NULL)
}
\arguments{
\item{dimension, delay}{for a series \code{x}: embedding dimension and
  delay; \code{NULL} when \code{x} is a phase space.}
  \item{x}{a phase space (a matrix with rows as vectors in time order, or a \code{\link{delay_embed}} result), or a numeric series with \code{dimension} and \code{delay}.}
  \item{separations}{number \eqn{T} of time separations.}
  \item{step}{step \eqn{s \ge 1} between successive separations; \eqn{T s} must be
    below the number of vectors.}
  \item{fractions}{number \eqn{F} of fractions \eqn{1/F, 2/F, \ldots, 1}.}
  \item{levels}{positive, strictly increasing distance levels; the last is the top
    of the scale. By default 1000 levels evenly spaced up to slightly above the
    data's span, \code{span * (1 + 1e-9)}, so that the largest distance falls in
    the last bin.}
}
\details{
Every separation uses the same \eqn{P = N - T s} pairs: vector \eqn{j} for
\eqn{j > T s} with the vector \eqn{t s} steps before it. Distances are binned into
as many equal bins as there are levels, up to the last level, so the levels
must be evenly spaced, \code{(1:B) * top / B}. A contour value is the upper edge
of the bin in which the running count of pairs reaches the fraction: it lies
less than one level spacing above the exact quantile of the distances. The
fraction \eqn{q/F} needs \eqn{\lfloor q P / F \rfloor} pairs; a fraction that
needs none (\eqn{q P < F}) gives 0, at every separation; one reached only beyond
the top level gives \code{Inf}. Separation 0 pairs each vector with itself
(distance 0), so its contours are the first level, except those of fractions
that need no pair, which are 0.
}
\value{
An object of class \code{chaosbox_space_time}: a list with \code{contours} (a
matrix, one row per separation and one column per fraction), \code{separations},
\code{fractions}, \code{levels}, \code{bins} (the number of bins summed for
each contour: 0 for a fraction that needs no pair, \eqn{B + 1} for an infinite
contour, \eqn{B} being the number of levels) and \code{pairs}.
}
\references{
Provenzale, A., Smith, L. A., Vio, R. and Murante, G. (1992). Distinguishing
between low-dimensional dynamics and randomness in measured time series.
\emph{Physica D} 58, 31--49.
}
\examples{
ps <- delay_embed(lorenz_system(4000)[, "x"], dimension = 3, delay = 10)
st <- space_time_separation(ps, separations = 40, step = 5, fractions = 5)
st
plot(st)
}
