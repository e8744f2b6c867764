\name{find_neighbours}
\alias{find_neighbours}
\title{Neighbours of phase-space vectors}
\description{
Lists, for each requested vector, every other vector whose max-norm distance to
it is below \code{radius}, with the library's box-assisted search.
}
\usage{
find_neighbours(x, radius, indices = NULL, threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x}{a phase-space matrix (rows are vectors) or a numeric vector (one coordinate).}
  \item{radius}{the radius, \eqn{> 0}; the test is strict.}
  \item{indices}{rows whose neighbours are wanted (1-based); all rows by default.}
  \item{threads}{native threads; the lists are identical for every count.}
}
\details{
One grid of boxes of side \code{radius}, keyed by the first and last
coordinate, is built over the whole matrix, and each requested vector is
searched in the boxes around its own, on \code{getOption("chaosbox.threads", 2)}
threads. The lists are exact: those of a comparison of every pair.
}
\value{
A list with one integer vector per entry of \code{indices}: the 1-based row
indices of the neighbours, in ascending order. A vector is never its own
neighbour; an identical vector is.
}
\seealso{\code{\link{recurrence_plot}}}
\examples{
ps <- delay_embed(henon_map(500)[, "x"], 2)
find_neighbours(ps, radius = 0.05, indices = 1:3)
}
