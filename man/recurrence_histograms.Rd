\name{recurrence_histograms}
\alias{recurrence_histograms}
\title{Line-length and recurrence histograms of a recurrence plot}
\description{
Reduces a recurrence plot to the histogram of its vertical line lengths, of its
diagonal line lengths and of its recurrence points by time separation, from
which the recurrence quantification measures follow.
}
\usage{
recurrence_histograms(x, min_vertical = 2, min_diagonal = 2,
                      which = c("both", "vertical", "diagonal"), radius = NULL,
                      rate = 0.05, dimension = NULL, delay = NULL,
                      threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x}{a phase space (a matrix, or a \code{\link{delay_embed}} result) or a
    numeric series with \code{dimension} and \code{delay}: the histograms of its
    recurrence plot at \code{radius} are counted without building the neighbour
    lists in R, exactly those of the lists \code{\link{recurrence_plot}} gives.
    Or a result of \code{\link{recurrence_plot}}, or a list with one vector of
    neighbour row indices (1-based) per vector. Such lists are checked: indices in
    range, no vector in its own list, each list strictly increasing, and the
    relation symmetric (the lists of a \code{recurrence_plot} result are symmetric
    by construction and checked for the rest only). For the methods, a result.}
  \item{min_vertical, min_diagonal}{shortest vertical and diagonal line counted (\eqn{\ge 1}).}
  \item{which}{\code{"both"} computes all three histograms; \code{"vertical"} only
    the vertical one; \code{"diagonal"} the diagonal and recurrence histograms.}
  \item{radius, rate, dimension, delay}{for a phase space or series \code{x}: as
    for \code{\link{recurrence_plot}}; an error when \code{x} holds neighbour lists.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\value{
An object of class \code{chaosbox_recurrence_histograms}: a list with
\code{vertical}, \code{diagonal} and \code{recurrence} (integer vectors of length
\eqn{N}: entry \eqn{L} counts the lines of length \eqn{L}, entry \eqn{k} the recurrence
points with \eqn{|i - j| = k}; both halves of the plot are counted, and the main
diagonal is the one line of length \eqn{N}), the vector count, the minimum lengths,
\code{points} (the off-diagonal recurrence points) and \code{measures} (see
\code{\link{recurrence_measures}}). A histogram not computed is \code{NULL}.
}
\references{
Marwan, N., Romano, M. C., Thiel, M. and Kurths, J. (2007). Recurrence plots for
the analysis of complex systems. \emph{Physics Reports} 438, 237--329.
}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
h <- recurrence_histograms(recurrence_plot(ps, rate = 0.05))
h
# the same histograms without building the lists in R
identical(recurrence_histograms(ps, rate = 0.05)$diagonal, h$diagonal)
plot(h)
# a recurrence plot given by hand: points (1,2), (2,3) and their mirror images
recurrence_histograms(list(2, c(1, 3), 2))$diagonal
}
