\name{find_neighbours}
\alias{find_neighbours}
\title{Neighbours of phase-space vectors}
\description{
Lists, for each requested vector, every other vector whose max-norm distance to
it is below \code{radius}, with the library's box-assisted search.
}
\usage{
find_neighbours(x, radius, indices = NULL)
}
\arguments{
  \item{x}{a phase-space matrix (rows are vectors) or a numeric vector (one coordinate).}
  \item{radius}{the radius, \eqn{> 0}; the test is strict.}
  \item{indices}{rows whose neighbours are wanted (1-based); all rows by default.}
}
\details{
The vectors are sorted into cells of side \code{radius} by their first and last
coordinate. For the vectors of each occupied cell, the vectors of that cell and
of the eight cells around it (where every neighbour must lie) form a small
matrix, over which the compiled grid is built and searched once per vector. The
lists are the same as those of one search over the whole matrix, while each
call copies only the small matrix.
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
