\name{lyapunov_divergence}
\alias{lyapunov_divergence}
\title{Divergence of neighbouring trajectories and the maximal Lyapunov exponent}
\description{
For reference vectors with enough neighbours closer than \code{radius}, the
ratio of the separation after \eqn{k} steps to the initial separation is averaged
over the neighbours, its natural logarithm taken, and the logarithms averaged
over the references. The maximal Lyapunov exponent is the slope of the
linear part of this curve, after the initial alignment and before saturation.
Following Kantz (1994) the curve is computed for a family of radii, and the
exponent is given only where the linear parts of those curves agree.
}
\usage{
lyapunov_divergence(x, dimension = NULL, delay = NULL, radius = NULL, time_steps = NULL,
                    max_references = 2000, min_neighbours = 5,
                    theiler_window = NULL, boxes = NULL,
                    separation = c("last_coordinate", "max_norm"),
                    threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x}{a numeric series (embedded with \code{dimension} and \code{delay}) or a
    phase space (a matrix, or a \code{\link{delay_embed}} result).}
  \item{dimension, delay}{embedding of a series (\code{dimension} is required,
    \code{delay} defaults to 1); not allowed with a phase space.}
  \item{radius}{one neighbourhood radius, or several (one curve each). By
    default three radii \eqn{r_0}, \eqn{\sqrt 2 r_0} and \eqn{2 r_0}, where
    \eqn{r_0} is the median, over the usable vectors, of the maximum-norm
    distance to the \code{min_neighbours}-th neighbour outside the Theiler
    window: at \eqn{r_0} about half of the reference vectors have enough
    neighbours, more at the larger radii. Tied data whose median is 0 take the
    smallest positive such distance, and \eqn{r_0} is never below \eqn{10^{-5}}
    of the span (repeated vectors, as of a periodic signal); with too few
    vectors for that rule, a hundredth of the data's span.}
  \item{time_steps}{number of steps each pair is followed, at most \eqn{N - 2}.
    By default eight autocorrelation times \eqn{\tau} (the first lag where the
    autocorrelation falls below \eqn{1/e}, the package's Theiler rule) beyond
    the embedding window \eqn{(m - 1)} \code{delay}, at least 20 and at most a
    third of the vectors: 20 for a map, about 265 for the Lorenz system sampled at
    0.01, enough to show a flow's linear rise past its alignment transient.}
  \item{max_references}{the scan stops once this many reference vectors have been used.}
  \item{min_neighbours}{least number of neighbours for a reference vector to be used.}
  \item{theiler_window}{a neighbour must lie at least this many steps from its reference (\eqn{|i - j| \ge w}).}
  \item{boxes}{boxes per side of the search grid.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
  \item{separation}{\code{"last_coordinate"} (the default for a series) measures
    the separation on the last delay coordinate, read from the series;
    \code{"max_norm"} (the default for a phase space) in the maximum norm over all
    coordinates. A \code{delay_embed} result also allows \code{"last_coordinate"}:
    its series is rebuilt from the matrix.}
}
\details{
The automatic region, for each curve: it starts after the alignment transient,
taken as \eqn{\max(2\tau, (m - 1)} \code{delay}\eqn{)} steps, and ends before
the curve has risen by 90\% of its whole rise (so the saturated plateau is never
fitted, and a map whose curve saturates within ten steps is fitted on its rise).
Inside, it is the longest stretch of at least \eqn{\max(}\code{min_points}\eqn{, 2\tau)}
steps (for a flow about one of its oscillations, so that one swing of the curve
is not taken for its slope) whose least-squares line leaves a root mean square
residual of at most a tenth of the line's rise over the stretch. The exponent
is the mean of the slopes of all curves over the common part of their regions,
reported only when their range is at most \code{tolerance} (20\%, see
\code{\link{estimate}}) of their mean; a radius whose curve has no linear
region is left out, and named in the note, as long as two radii remain
(otherwise \code{"one radius left"}); its interval (\code{confint}) is the
union of the per-radius intervals, so it reflects the spread across radii.
Otherwise the value is \code{NA}, and \code{estimate$verdict} and
\code{estimate$note} say why: \code{"too few steps"} (the curve ends before
the transient and one region), \code{"saturates early"} (no exponential
divergence resolved, as for noise and most short real series), \code{"no linear
region"}, \code{"regions disjoint"}, \code{"radii disagree"} or \code{"no
neighbours"}; a reported value carries \code{"consistent across radii"} or
\code{"one radius"}.

Checked against published values (Sprott 2003): the logistic map at \eqn{r = 4}
(6,000 samples) gives \eqn{\ln 2} within 5\%, the \enc{Hénon}{Henon} map 0.419 per step within 10\%, the
\eqn{x} series of the Lorenz system sampled at 0.01 (20,000 samples, dimension 4,
delay 3, Theiler window 3) 0.906 per time unit within 15\%; the same flow
followed for 20 to 60 steps is refused (\code{"too few steps"}), and so are AR(1)
noise, \code{sunspot.year} and \code{lynx} (\code{"saturates early"}). The verdict
speaks of the agreement between radii, not of the distance from the true exponent: an
embedding window \eqn{(m - 1)\,delay} well beyond the series' correlation time
steepens the curve's straight stretch (the same Lorenz series at dimension 5, delay 10
gives 1.06, 17\% high, consistent across radii).
}
\value{
An object of class \code{chaosbox_divergence}: a list with \code{steps} (0 to
\code{time_steps}), \code{divergence} (the curve of the smallest radius,
\code{radius}), \code{radii} and \code{curves} (one column per radius),
\code{radius_rule} (how the default radii were found), \code{correlation_time}
and \code{embedding_window} (in steps), the parameters and \code{estimate}, the
slope over the linear part of the curves, after the initial alignment transient
and before saturation, in nats per time unit when the sampling step is known
(\code{dt}: the \code{deltat} of a \code{ts}, as \code{lorenz_system()} returns,
or a \code{dt} attribute) and per step otherwise; \code{estimate$unit} says
which; \code{estimate$fits} holds the slope of every radius. Plots are drawn
in the time unit of the exponent. For the methods see \code{\link{chaosbox-methods}}. The curve is all zero when no reference vector had
enough neighbours.
}
\references{
Sprott, J. C. (2003). \emph{Chaos and Time-Series Analysis}. Oxford University
Press (Lyapunov exponents of the canonical systems).

Kantz, H. (1994). A robust method to estimate the maximal Lyapunov exponent of a
time series. \emph{Physics Letters A} 185, 77--87.

Rosenstein, M. T., Collins, J. J. and De Luca, C. J. (1993). A practical method
for calculating largest Lyapunov exponents from small data sets.
\emph{Physica D} 65, 117--134.
}
\seealso{\code{\link{estimate}}}
\examples{
x <- henon_map(5000)[, "x"]
d <- lyapunov_divergence(x, dimension = 2, theiler_window = 5)
d
confint(d)
plot(d)
# A real series: a radius is found, and no exponent is claimed.
lyapunov_divergence(sunspot.year, dimension = 3)$estimate$verdict
}
