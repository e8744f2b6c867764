\name{recurrence_image}
\alias{recurrence_image}
\title{A picture of a long recurrence plot, streamed}
\description{
The block-averaged density of a recurrence plot: the fraction of recurrence points
in each of (at most) \code{pixels} x \code{pixels} blocks, counted while the rows
are swept, so that a plot of any length is drawn without holding it or its
neighbour lists.
}
\usage{
recurrence_image(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                 norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                 y = NULL, joint = FALSE, pixels = 500,
                 threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x, radius, rate, dimension, delay, norm, theiler_window, y, joint, threads}{as for
    \code{\link{recurrence_plot}}.}
  \item{pixels}{blocks per side, from 10 to 5000 (fewer when the plot has fewer vectors).}
}
\details{
Row \eqn{i} (0-based) of \eqn{N} lies in block \eqn{\lfloor i \cdot B / N \rfloor} of
\eqn{B} blocks, and so do columns; the density of a block is its recurrence points over
its cells. The main diagonal and the Theiler window hold no recurrence point. The
counts are integers, identical for every thread count.
}
\value{
An object of class \code{chaosbox_recurrence_image}: a list with \code{density} and
\code{counts} (block matrices, rows of the plot by row), \code{rows}, \code{columns},
\code{radius}, \code{norm}, \code{theiler_window}, \code{kind}, \code{rate} and
\code{requested_rate}. \code{plot} draws it as a grey-scale raster (darker: denser).
}
\seealso{\code{\link{recurrence_plot}}}
\examples{
x <- lorenz_system(4000)[, "x"]
img <- recurrence_image(x, dimension = 3, delay = 10, radius = 2, pixels = 100)
img
plot(img)
}
