\name{recurrence_plot}
\alias{recurrence_plot}
\title{Recurrence plot as neighbour lists}
\description{
The recurrence plot of a phase space: for each vector, the vectors closer than
\code{radius} in the chosen norm and at least \code{theiler_window} steps away in
time, found with the library's box-assisted search.
}
\usage{
recurrence_plot(x, radius = NULL, rate = 0.05, dimension = NULL, delay = NULL,
                norm = c("max", "euclidean", "manhattan"), theiler_window = NULL,
                y = NULL, joint = FALSE,
                threads = getOption("chaosbox.threads", 2L))
}
\arguments{
\item{dimension, delay}{for a series \code{x}: embedding dimension and
  delay; \code{NULL} when \code{x} is a phase space.}
  \item{x}{a phase space (a matrix with rows as vectors in time order, or a \code{\link{delay_embed}} result), or a numeric series with \code{dimension} and \code{delay}.}
  \item{radius}{the recurrence radius: vectors \eqn{i, j} recur when their distance is
    strictly below it. A radius of 0 or beyond the largest distance between vectors
    (every pair would recur) is refused. By default it is chosen from \code{rate}.}
  \item{rate}{the wanted recurrence rate in \eqn{(0, 1)} when \code{radius} is not
    given: the radius whose recurrence rate over the whole plot is the closest
    achievable to it, found by counting pairs exactly (see Details). Checked always,
    used only without \code{radius}.}
  \item{norm}{the distance: \code{"max"} (the maximum norm, the default),
    \code{"euclidean"} or \code{"manhattan"}. The box grid searches in the maximum
    norm, whose ball holds the balls of the other two, and the pairs it finds are
    then tested in the chosen norm; the Euclidean distance is the square root of the
    squared differences summed in coordinate order.}
  \item{theiler_window}{pairs with \eqn{|i - j| <} \code{theiler_window} are no
    recurrence points (the package's convention: a pair is used when
    \eqn{|i - j| \ge w}). By default the package's Theiler window, the first lag at
    which the autocorrelation of the first coordinate falls below \eqn{1/e}, so that
    the line beside the main diagonal, which only says that consecutive vectors are
    close, does not dominate the line measures. Values 0 and 1 both leave out only
    the main diagonal (0 warns, as everywhere in the package).}
  \item{y}{a second series (embedded with the same \code{dimension} and \code{delay})
    or phase space. With \code{joint = FALSE}, the cross-recurrence plot of \code{x}
    (rows) against \code{y} (columns): \eqn{R(i, j) = 1} when \eqn{\|x_i - y_j\| <}
    \code{radius}; \code{y} may have its own length but must have the dimension of
    \code{x}. The plot is not symmetric: vertical lines are runs down the columns of
    \code{y} (consecutive vectors of \code{x} close to one vector of \code{y}; swap
    \code{x} and \code{y} for runs along \code{y}, as crqa counts them), diagonal
    lines run at every offset \eqn{j - i} (negative ones included) and nothing is
    doubled; the main diagonal is not special, so the default Theiler window is 0
    (nothing left out) and a given window leaves out \eqn{|i - j| < w}; white
    vertical lines are the gaps down the columns. With \code{joint = TRUE}, the joint
    recurrence plot: \eqn{R(i, j) = 1} when \eqn{x_i, x_j} recur at the first radius
    and \eqn{y_i, y_j} at the second (\code{radius} may give two values; \code{rate}
    chooses each radius for its own system), which needs as many vectors in \code{y}
    as in \code{x} (its dimension may differ); it is symmetric and treated as a
    recurrence plot.}
  \item{joint}{\code{TRUE} for the joint recurrence plot of \code{x} and \code{y}.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
The lists of the whole phase space come from one native call, which searches
the vectors in blocks on \code{threads} threads; the memory it takes grows with
the number of recurrence points, never with \eqn{N^2}. Progress is reported as
\code{\link{chaosbox-progress}} says, and the call can be interrupted. When only the measures are wanted,
\code{\link{recurrence_histograms}} and \code{\link{recurrence_measures}} take
the phase space directly and stream the plot without holding it.

The radius for a \code{rate}: the recurrence rate is a step function of the
radius that rises at each distinct pair distance. A sweep at a trial radius
(1.25 times a quantile of the distances among up to 2000 evenly spaced vectors,
doubled until enough pairs are found) counts the eligible pairs exactly in 16384
even distance cells, with the smallest and largest distance of each; the cell in
which the wanted count is reached is swept again, finer, until it holds a single
distance value \eqn{v}. Of the two achievable counts around the target (the pairs
closer than \eqn{v}, radius \eqn{v}; and those up to \eqn{v}, radius the next double
above \eqn{v}) the closer is taken. When the rate reached differs from the requested
one by more than a factor 1.5 (data with ties: counts, rounded values, whose rate
jumps between radii) a warning says so; the result always records both.
}
\value{
An object of class \code{chaosbox_recurrence_plot}: a list with \code{neighbours}
(one ascending integer vector of 1-based row indices per vector; the main
diagonal and the Theiler window are implied, not stored), \code{radius},
\code{vectors}, \code{norm}, \code{theiler_window}, \code{rate} (the recurrence
points over the \eqn{(N - w)(N - w + 1)} ordered pairs with \eqn{|i - j| \ge w}) and
\code{requested_rate} (\code{NA} when the radius was given). \code{plot} draws the
matrix as a raster image (see \code{\link{chaosbox-methods}}).
}
\references{
Eckmann, J.-P., Kamphorst, S. O. and Ruelle, D. (1987). Recurrence plots of
dynamical systems. \emph{Europhysics Letters} 4, 973--977.

Theiler, J. (1986). Spurious dimension from correlation algorithms applied to
limited time-series data. \emph{Physical Review A} 34, 2427--2432.
}
\seealso{\code{\link{recurrence_histograms}}, \code{\link{recurrence_measures}}}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
rp <- recurrence_plot(ps, rate = 0.05)
rp
plot(rp)
recurrence_plot(ps, radius = 0.1, norm = "euclidean", theiler_window = 3)
}
