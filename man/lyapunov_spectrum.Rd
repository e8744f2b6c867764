\name{lyapunov_spectrum}
\alias{lyapunov_spectrum}
\title{The Lyapunov spectrum and the Kaplan-Yorke dimension from data}
\description{
Along the trajectory, the dynamics near each reference vector is fitted by an
affine least-squares map of its neighbours onto their images \code{evolution}
steps later; the tangent vectors are carried by these Jacobians and kept
orthonormal by a QR decomposition after each one, and the exponents are the
mean logarithms of the diagonal of \eqn{R} (Sano and Sawada 1985; Eckmann et al.
1986). The Kaplan-Yorke dimension follows from the exponents.
}
\usage{
lyapunov_spectrum(x, dimension = NULL, delay = NULL, radius = NULL,
  min_neighbours = NULL, time_steps = NULL, theiler_window = NULL,
  max_references = 1e+05, boxes = NULL, threads =
  getOption("chaosbox.threads", 2L), evolution)
}
\arguments{
  \item{x}{a numeric series (embedded with \code{dimension} and \code{delay}), a
    phase space (a matrix) or a \code{\link{delay_embed}} result.}
  \item{dimension, delay}{embedding of a series or of a \code{\link{suggest_embedding}}
    result (\code{dimension} is required unless the suggestion has one,
    \code{delay} defaults to the suggestion's or 1); not allowed with a phase space. The number of
    exponents is the dimension.}
  \item{radius}{first neighbourhood radius (maximum norm). A reference vector
    with fewer than \code{min_neighbours} neighbours (or too flat a
    neighbourhood for a fit) tries twice the radius, up to 16 times; by default
    the median distance to the \code{min_neighbours}-th neighbour outside the
    Theiler window, the rule of \code{\link{lyapunov_divergence}}.}
  \item{min_neighbours}{least neighbours of a fit, at least \code{dimension + 1};
    by default \eqn{\max(10, 2(m + 1))}.}
  \item{time_steps}{steps between the references, each Jacobian mapping a vector
    to the one \code{time_steps} steps later (the name \code{\link{lyapunov_divergence}}
    uses for how far neighbours are followed); by default the delay (1 for a map
    or a plain phase space).}
  \item{evolution}{the old name of \code{time_steps}: still accepted for this release, with a deprecation warning.}
  \item{theiler_window}{a neighbour must lie at least this many steps from its
    reference (\eqn{|i - j| \ge w}); by default the package's rule (the first lag
    where the autocorrelation falls below \eqn{1/e}).}
  \item{max_references}{most Jacobians along the trajectory.}
  \item{boxes}{boxes per side of the search grid.}
  \item{threads}{number of threads for the fits, a whole number from 1 to 1024;
    the result is identical, bit for bit, for every value.}
}
\details{
Tolerances checked on 20,000 samples (published values from Sprott 2003): the
\enc{Hénon}{Henon} map embedded in two dimensions gives 0.42 and \eqn{-1.59}
per step (published 0.419 and \eqn{-1.623}); the tests hold both within 5\%,
and their sum within 5\% of \eqn{\ln 0.3}. The \eqn{x} series of the Lorenz
system (dimension 3, delay 10, so ten steps of 0.01 per Jacobian) gives about
0.85, \eqn{-0.07} and \eqn{-12.7} per time unit (published 0.906, 0 and
\eqn{-14.57}); the tests hold the largest within 15\%, the second within 0.15
of zero, and only the sign and order of the third. Negative exponents from data
are notoriously poor: they depend on \code{evolution}, the radius and noise
(with one step per Jacobian the third Lorenz exponent comes out near
\eqn{-6}). The largest exponent agrees with \code{\link{lyapunov_divergence}}
within its tolerance.

An embedding dimension above the attractor's gives spurious exponents that
are not those of the system (for the \enc{Hénon}{Henon} map in three dimensions,
a spurious 0.78 per step above the true 0.42); embed in the smallest dimension
that unfolds the attractor, or identify the true exponents as those that stay
when the dimension changes. Noise gives a positive largest exponent too (an
AR(1) series with coefficient 0.5 gets about 0.9 per step in two dimensions):
a positive exponent is evidence of chaos only against surrogates, or together
with a \code{\link{lyapunov_divergence}} curve that shows a linear rise.
}
\value{
An object of class \code{chaosbox_spectrum}: a list with \code{exponents}
(largest first as the QR order gives them, per time unit when the sampling step
is known, per step otherwise; \code{unit} says which), \code{kaplan_yorke},
\code{largest}, \code{verdict} (\code{"estimated"}, \code{"many skipped"} when
more than 10\% of the references had no fit, or \code{"no fits"}), \code{note},
\code{running} (the running estimates along the trajectory, for the plot),
\code{references}, \code{applied} and \code{skipped}, \code{radii_used} (fits
per radius), and the parameters. \code{coef()} gives the exponents,
\code{confint(x, level = 0.95, batches = 10)} intervals from batch means (the
trajectory cut into \code{batches} stretches, one estimate each: the
statistical spread along the trajectory, not the bias of the fits, which
dominates for the negative exponents),
\code{as.data.frame()} the running estimates in long form, \code{plot()} their
convergence, \code{summary()} the sum of the exponents and how far the running
estimates still move.
}
\references{
Sano, M. and Sawada, Y. (1985). Measurement of the Lyapunov spectrum from a
chaotic time series. \emph{Physical Review Letters} 55, 1082--1085.

Eckmann, J.-P., Kamphorst, S. O., Ruelle, D. and Ciliberto, S. (1986).
Liapunov exponents from time series. \emph{Physical Review A} 34, 4971--4979.

Kaplan, J. L. and Yorke, J. A. (1979). Chaotic behavior of multidimensional
difference equations. In \emph{Functional Differential Equations and
Approximation of Fixed Points}, Lecture Notes in Mathematics 730, 204--227.

Sprott, J. C. (2003). \emph{Chaos and Time-Series Analysis}. Oxford University Press.
}
\seealso{\code{\link{lyapunov_divergence}}}
\examples{
s <- lyapunov_spectrum(henon_map(5000)[, "x"], dimension = 2)
s
coef(s)
s$kaplan_yorke
plot(s)
}
