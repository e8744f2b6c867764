\name{recurrence_histograms}
\alias{recurrence_histograms}
\title{Line-length and recurrence histograms of a recurrence plot}
\description{
Reduces a recurrence plot to the histograms of its vertical line lengths, of its
diagonal line lengths, of its white vertical line lengths (recurrence times) and
of its recurrence points by time separation, from which the recurrence
quantification measures follow. From a phase space the plot is streamed: rows
are swept in bands and the lines counted as they pass, in memory linear in the
number of vectors, so plots of \eqn{10^6} vectors are quantified without ever
being held.
}
\usage{
recurrence_histograms(x, min_diagonal = 2, min_vertical = 2, lines =
  c("both", "vertical", "diagonal"), radius = NULL, rate = 0.05, dimension =
  NULL, delay = NULL, norm = c("max", "euclidean", "manhattan"),
  theiler_window = NULL, y = NULL, joint = FALSE, chunks = 1, threads =
  getOption("chaosbox.threads", 2L), which)
}
\arguments{
  \item{x}{a phase space (a matrix, or a \code{\link{delay_embed}} result) or a
    numeric series with \code{dimension} and \code{delay}: the histograms of its
    recurrence plot are streamed, exactly those of the lists
    \code{\link{recurrence_plot}} gives. Or a result of \code{\link{recurrence_plot}}
    (its norm, radius and Theiler window are kept), or a list with one vector of
    neighbour row indices (1-based) per vector. Such lists are checked: indices in
    range, no vector in its own list, each list strictly increasing, and the
    relation symmetric (the lists of a \code{recurrence_plot} result are symmetric
    by construction and checked for the rest only). For the methods, a result.}
  \item{min_diagonal, min_vertical}{shortest diagonal and vertical line counted (\eqn{\ge 1}).}
  \item{lines}{\code{"both"} keeps all histograms; \code{"vertical"} the vertical and
    white vertical ones; \code{"diagonal"} the diagonal and recurrence histograms.}
  \item{which}{the old name of \code{lines}: still accepted for this release, with a
    deprecation warning (\code{which} chooses the panels of a \code{plot()} only).}
  \item{radius, rate, dimension, delay, norm, theiler_window, y, joint}{for a phase
    space or series \code{x}: as for \code{\link{recurrence_plot}} (with \code{y}, the
    histograms of the cross- or joint recurrence plot are streamed); an error when
    \code{x} holds neighbour lists.}
  \item{chunks}{for a phase space or series \code{x}: with \code{chunks > 1} the rows
    are cut into that many contiguous parts, each swept in a future of the
    \code{future::plan()} in force (other processes, or the nodes of a cluster,
    each on one thread), and their line runs joined in row order in the calling
    session: the histograms are identical to those of one process. For plots one
    machine cannot finish in time; with a sequential plan the parts run one after
    another.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
The sweep: each band of rows finds every row's recurrences with the box-assisted
search; a diagonal run goes on from one row to the next while its diagonal has a
point in both, and a vertical line of column \eqn{i} of the symmetric plot is a run
of consecutive indices in row \eqn{i}. The runs that cross a band's first or last row
are joined exactly when the bands are merged in order, so every band split and
every thread count gives the same integer counts, equal to those of the neighbour
lists. White vertical lines are the runs of non-recurrent points of a column between
two recurrence points (the runs cut by the plot's border are not counted), in
cross-recurrence plots as well; in a recurrence or joint plot the main diagonal and the
Theiler window hold no recurrence point, so the run across them has length at least
\eqn{2w - 1}. Progress is reported as \code{\link{chaosbox-progress}} says, and the
sweep stops within a fraction of a second when interrupted.
}
\value{
An object of class \code{chaosbox_recurrence_histograms}: a list with
\code{vertical}, \code{diagonal}, \code{recurrence} and \code{white} (integer vectors
of length \eqn{N}: entry \eqn{L} counts the lines of length \eqn{L}, entry \eqn{k}
of \code{recurrence} the recurrence points with \eqn{|i - j| = k}; both halves of the
plot are counted, and the main diagonal is the one line of length \eqn{N} of
\code{diagonal}), the vector count, the minimum lengths, \code{radius}, \code{norm},
\code{theiler_window}, \code{requested_rate} (\code{NA} when the radius was given),
\code{kind} (\code{"recurrence"}, \code{"cross"} or \code{"joint"}) and \code{columns}
(the vectors of \code{y} of a cross plot, whose line histograms then have
\eqn{\max(N_x, N_y)} entries and whose \code{recurrence} counts the points of each
offset \eqn{j - i = -(N_x - 1), \dots, N_y - 1}),
\code{points} (the recurrence points) and \code{measures} (see
\code{\link{recurrence_measures}}). A histogram not kept is \code{NULL}. Printing
names the norm, radius and Theiler window and the rate reached beside the rate
requested.
}
\references{
Marwan, N., Romano, M. C., Thiel, M. and Kurths, J. (2007). Recurrence plots for
the analysis of complex systems. \emph{Physics Reports} 438, 237--329.
}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
h <- recurrence_histograms(recurrence_plot(ps, rate = 0.05))
h
# the same histograms streamed straight from the phase space
identical(recurrence_histograms(ps, rate = 0.05)$diagonal, h$diagonal)
plot(h)
recurrence_histograms(ps, radius = 0.1, norm = "euclidean", theiler_window = 2)
# cross-recurrence of two stretches of one Henon orbit
hx <- henon_map(1500)[, "x"]
recurrence_histograms(hx[1:800], y = hx[701:1500], dimension = 2, radius = 0.1)
# a recurrence plot given by hand: points (1,2), (2,3) and their mirror images
recurrence_histograms(list(2, c(1, 3), 2))$diagonal
}
