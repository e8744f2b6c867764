\name{recurrence_measures}
\alias{recurrence_measures}
\title{Recurrence quantification measures}
\description{
The usual measures of recurrence quantification analysis, from the histograms
of \code{\link{recurrence_histograms}}. The main diagonal is left out throughout.
}
\usage{
recurrence_measures(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{recurrence_histograms}}; or anything that
    \code{recurrence_histograms} takes (a phase space or series with a radius or
    rate, a recurrence plot, neighbour lists), whose histograms are then computed
    first.}
  \item{...}{for an \code{x} that is not a \code{recurrence_histograms} result:
    arguments of \code{\link{recurrence_histograms}} (such as \code{radius},
    \code{rate}, \code{threads}); an error otherwise.}
}
\details{
With \eqn{N} vectors, \eqn{R} off-diagonal recurrence points, \eqn{P(l)} diagonal
lines of length \eqn{l \ge l_{min}} and \eqn{V(v)} vertical lines of length
\eqn{v \ge v_{min}}:
recurrence rate \eqn{R / (N(N-1))};
determinism \eqn{\sum l P(l) / R};
mean diagonal line length \eqn{\sum l P(l) / \sum P(l)};
longest diagonal line;
entropy \eqn{-\sum p(l) \ln p(l)} of the diagonal line lengths, \eqn{p(l) = P(l) / \sum P(l)};
laminarity \eqn{\sum v V(v) / R};
trapping time \eqn{\sum v V(v) / \sum V(v)};
longest vertical line. A measure whose histogram was not computed is \code{NA};
one without lines is \code{NaN}.
}
\value{
A named numeric vector: \code{recurrence_rate}, \code{determinism},
\code{mean_diagonal_length}, \code{max_diagonal_length}, \code{diagonal_entropy},
\code{laminarity}, \code{trapping_time}, \code{max_vertical_length}.
}
\references{
Zbilut, J. P. and Webber, C. L. (1992). Embeddings and delays as derived from
quantification of recurrence plots. \emph{Physics Letters A} 171, 199--203.

Marwan, N., Wessel, N., Meyerfeldt, U., Schirdewan, A. and Kurths, J. (2002).
Recurrence-plot-based measures of complexity. \emph{Physical Review E} 66, 026702.
}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
recurrence_measures(recurrence_histograms(recurrence_plot(ps, rate = 0.05)))
# the same measures straight from the phase space
recurrence_measures(ps, rate = 0.05)
}
