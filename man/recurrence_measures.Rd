\name{recurrence_measures}
\alias{recurrence_measures}
\alias{diagonal_profile}
\alias{plot.chaosbox_diagonal_profile}
\title{Recurrence quantification measures and the diagonal recurrence profile}
\description{
The measures of recurrence quantification analysis, from the histograms of
\code{\link{recurrence_histograms}}; and the recurrence rate of each diagonal
within a range of offsets. The main diagonal and the Theiler window are left out
throughout.
}
\usage{
recurrence_measures(x, ...)
diagonal_profile(x, offsets = NULL, ...)
\method{plot}{chaosbox_diagonal_profile}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{recurrence_histograms}}; or anything that
    \code{recurrence_histograms} takes (a phase space or series with a radius or
    rate, a recurrence plot, neighbour lists), whose histograms are then computed
    first.}
  \item{offsets}{whole numbers from 0 to \eqn{N - 1}: the diagonal offsets
    \eqn{k = j - i} of the profile; by default \code{1:min(N - 1, 1000)}.}
  \item{...}{for an \code{x} that is not a \code{recurrence_histograms} result:
    arguments of \code{\link{recurrence_histograms}} (such as \code{radius},
    \code{rate}, \code{norm}, \code{theiler_window}, \code{threads}); for
    \code{recurrence_measures} an error otherwise.}
}
\details{
With \eqn{N} vectors, Theiler window \eqn{w}, \eqn{R} recurrence points, \eqn{P(l)}
diagonal lines of length \eqn{l \ge l_{min}}, \eqn{V(v)} vertical lines of length
\eqn{v \ge v_{min}} and \eqn{W(t)} white vertical lines of length \eqn{t}:
\describe{
\item{\code{recurrence_rate}}{RR \eqn{= R / ((N - w)(N - w + 1))}, the points over the
  ordered pairs with \eqn{|i - j| \ge w} (\eqn{w \ge 1}).}
\item{\code{determinism}}{DET \eqn{= \sum l P(l) / R}.}
\item{\code{mean_diagonal_length}, \code{max_diagonal_length}}{L \eqn{= \sum l P(l) / \sum P(l)}
  and \eqn{L_{max}}, the longest diagonal line.}
\item{\code{divergence}}{DIV \eqn{= 1 / L_{max}} (Eckmann et al. 1987).}
\item{\code{diagonal_entropy}}{ENTR \eqn{= -\sum p(l) \ln p(l)}, \eqn{p(l) = P(l) / \sum P(l)}.}
\item{\code{normalised_entropy}}{ENTR divided by \eqn{\ln(L_{max} - l_{min} + 1)}, the
  entropy of lines spread evenly over every length from the shortest counted to the
  longest found: between 0 and 1.}
\item{\code{determinism_ratio}}{DET / RR (Webber and Zbilut 2005).}
\item{\code{trend}}{TREND: the least-squares slope of the recurrence rate
  \eqn{RR_k} of diagonal \eqn{k} against \eqn{k}, over \eqn{k = w, \dots, N - 10}
  (the last ten diagonals, of fewer than ten points, left out), in rate per unit of
  separation (Webber and Zbilut 1994; Marwan et al. 2007, eq. 29). A cross-recurrence
  plot has no line of identity, so diagonals \eqn{k} and \eqn{-k} are taken together
  (their points over their pairs), from \eqn{k = w} (0 when nothing is excluded) to the
  last separation at which one of them has ten points; a cross plot of a space with
  itself has that space's own TREND.}
\item{\code{laminarity}, \code{trapping_time}, \code{max_vertical_length}}{LAM
  \eqn{= \sum v V(v) / R}, TT \eqn{= \sum v V(v) / \sum V(v)} and the longest vertical
  line (Marwan et al. 2002).}
\item{\code{mean_recurrence_time}}{\eqn{\sum t W(t) / \sum W(t)}, the mean length of
  the white vertical lines (the recurrence times of the second kind less one step;
  Ngamga et al. 2012).}
\item{\code{recurrence_time_entropy}}{\eqn{-\sum q(t) \ln q(t)}, \eqn{q(t) = W(t) / \sum W(t)}
  (Little et al. 2007 divide it by the log of the longest time; it is given here
  unnormalised).}
}
A measure whose histogram was not kept is \code{NA}; one without lines is \code{NaN}.
The values are checked against plain-R counts on the recurrence matrix in the
package's tests (equal up to the rounding of the sums).

The profile: \eqn{RR_k} is the number of recurrence points on diagonal \eqn{k} over its
\eqn{N - k} points; offsets inside the Theiler window have rate 0, and offset 0 (the
main diagonal) rate 1 when \eqn{w \le 1}.
}
\value{
\code{recurrence_measures}: a named numeric vector, in this order:
\code{recurrence_rate}, \code{determinism}, \code{mean_diagonal_length},
\code{max_diagonal_length}, \code{divergence}, \code{diagonal_entropy},
\code{normalised_entropy}, \code{determinism_ratio}, \code{trend}, \code{laminarity},
\code{trapping_time}, \code{max_vertical_length}, \code{mean_recurrence_time},
\code{recurrence_time_entropy}.
\code{diagonal_profile}: a data frame with columns \code{offset} and \code{rate}
(class \code{"chaosbox_diagonal_profile"}, whose \code{plot} method draws the rate
against the offset, the Theiler window shaded).
}
\references{
Eckmann, J.-P., Kamphorst, S. O. and Ruelle, D. (1987). Recurrence plots of
dynamical systems. \emph{Europhysics Letters} 4, 973--977.

Zbilut, J. P. and Webber, C. L. (1992). Embeddings and delays as derived from
quantification of recurrence plots. \emph{Physics Letters A} 171, 199--203.

Webber, C. L. and Zbilut, J. P. (1994). Dynamical assessment of physiological
systems and states using recurrence plot strategies. \emph{Journal of Applied
Physiology} 76, 965--973.

Webber, C. L. and Zbilut, J. P. (2005). Recurrence quantification analysis of
nonlinear dynamical systems. In \emph{Tutorials in Contemporary Nonlinear Methods
for the Behavioral Sciences}, 26--94.

Marwan, N., Wessel, N., Meyerfeldt, U., Schirdewan, A. and Kurths, J. (2002).
Recurrence-plot-based measures of complexity. \emph{Physical Review E} 66, 026702.

Marwan, N., Romano, M. C., Thiel, M. and Kurths, J. (2007). Recurrence plots for
the analysis of complex systems. \emph{Physics Reports} 438, 237--329.

Little, M. A., McSharry, P. E., Roberts, S. J., Costello, D. A. and Moroz, I. M.
(2007). Exploiting nonlinear recurrence and fractal scaling properties for voice
disorder detection. \emph{BioMedical Engineering OnLine} 6, 23.

Ngamga, E. J., Senthilkumar, D. V., Prasad, A., Parmananda, P., Marwan, N. and
Kurths, J. (2012). Distinguishing dynamics using recurrence-time statistics.
\emph{Physical Review E} 85, 026217.
}
\examples{
ps <- delay_embed(henon_map(1500)[, "x"], 2)
recurrence_measures(recurrence_histograms(recurrence_plot(ps, rate = 0.05)))
# the same measures straight from the phase space, in the Euclidean norm
recurrence_measures(ps, rate = 0.05, norm = "euclidean")
head(diagonal_profile(ps, offsets = 0:20, radius = 0.1))
}
