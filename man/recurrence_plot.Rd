\name{recurrence_plot}
\alias{recurrence_plot}
\title{Recurrence plot as neighbour lists}
\description{
The recurrence plot of a phase space: for each vector, the vectors closer than
\code{radius} in the maximum norm, found with the library's box-assisted search.
}
\usage{
recurrence_plot(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL)
}
\arguments{
\item{dimension, delay}{for a series \code{x}: embedding dimension and
  delay; \code{NULL} when \code{x} is a phase space.}
  \item{x}{a phase space (a matrix with rows as vectors in time order, or a \code{\link{delay_embed}} result), or a numeric series with \code{dimension} and \code{delay}.}
  \item{radius}{the recurrence radius. By default it is chosen so that about
    \code{rate} of the pairs recur: a quantile of the distances among up to 2000
    evenly spaced vectors (no random numbers are drawn).}
  \item{rate}{the wanted recurrence rate in \eqn{(0, 1)} when \code{radius} is not given.}
}
\details{
Building the lists costs one search per vector. The vectors are searched tile by
tile (see \code{\link{find_neighbours}}), so that no call copies the whole phase
space. A progress bar is shown in interactive sessions.
}
\value{
An object of class \code{chaosbox_recurrence_plot}: a list with \code{neighbours}
(one ascending integer vector of 1-based row indices per vector; the main
diagonal is implied, not stored), \code{radius}, \code{vectors} and \code{rate},
the fraction of off-diagonal recurrence points. \code{rate} is checked
always and used only when \code{radius} is \code{NULL}. \code{plot} draws the
matrix as a raster image (see \code{\link{chaosbox-methods}}).
}
\references{
Eckmann, J.-P., Kamphorst, S. O. and Ruelle, D. (1987). Recurrence plots of
dynamical systems. \emph{Europhysics Letters} 4, 973--977.
}
\seealso{\code{\link{recurrence_histograms}}, \code{\link{recurrence_measures}}}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
rp <- recurrence_plot(ps, rate = 0.05)
rp
plot(rp)
}
