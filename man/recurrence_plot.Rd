\name{recurrence_plot}
\alias{recurrence_plot}
\title{Recurrence plot as neighbour lists}
\description{
The recurrence plot of a phase space: for each vector, the vectors closer than
\code{radius} in the maximum norm, found with the library's box-assisted search.
}
\usage{
recurrence_plot(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                threads = getOption("chaosbox.threads", 2L))
}
\arguments{
\item{dimension, delay}{for a series \code{x}: embedding dimension and
  delay; \code{NULL} when \code{x} is a phase space.}
  \item{x}{a phase space (a matrix with rows as vectors in time order, or a \code{\link{delay_embed}} result), or a numeric series with \code{dimension} and \code{delay}.}
  \item{radius}{the recurrence radius. By default it is chosen so that about
    \code{rate} of the pairs recur: a quantile of the distances among up to 2000
    evenly spaced vectors (no random numbers are drawn).}
  \item{rate}{the wanted recurrence rate in \eqn{(0, 1)} when \code{radius} is not given.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
The lists of the whole phase space come from one native call, which searches
the vectors in blocks on \code{threads} threads; the memory it takes grows with
the number of recurrence points, never with \eqn{N^2}. A progress bar is shown
in interactive sessions (or with \code{options(chaosbox.progress = TRUE)}), and
the call can be interrupted. When only the measures are wanted,
\code{\link{recurrence_histograms}} and \code{\link{recurrence_measures}} take
the phase space directly and never build the lists in R.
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
