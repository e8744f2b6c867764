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
    By default the largest of eight autocorrelation times \eqn{\tau} (the first
    lag where the autocorrelation falls below \eqn{1/e}, the package's Theiler
    rule) beyond the embedding window \eqn{(m - 1)} \code{delay}, twelve periods
    of the data's oscillation when it has one (the lag of the first maximum of
    the autocorrelation after its first minimum, when it rises by at least 0.005
    and lies at least 10 steps out), and 20; at most a third of the vectors: 20
    for a map, about 920 for the Lorenz system sampled at 0.01 (period 77
    steps), about 700 for the \enc{Rössler}{Rossler} system sampled at 0.1 (period 59), whose
    slow divergence (0.07 per time unit) needs some ten orbits to saturate.}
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
taken as \eqn{\max(2\tau, (m - 1)} \code{delay}\eqn{)} steps for a flow and one
step for a map (an autocorrelation time of at most two steps and no
oscillation: the neighbours agree in all \eqn{m} coordinates, the first step
adds the one unconstrained new coordinate, and from then on the separation grows
at the exponent), and ends before
the curve has risen by 90\% of its whole rise (so the saturated plateau is never
fitted, and a map whose curve saturates within ten steps is fitted on its rise).
Inside, it is the longest stretch of at least \eqn{\max(}\code{min_points}\eqn{, 2\tau, 2P)}
steps, \eqn{P} the period of an oscillating series (two periods, so that one
swing of the curve is not taken for its slope), whose least-squares line leaves a root mean square
residual of at most a tenth of the line's rise over the stretch (3\% for a map,
whose curve bends toward saturation within a few steps: an autocorrelation
time of at most two steps and no oscillation); a curve that
swings so that no such stretch exists is searched again after a moving
average over one period. The common part of the regions of all radii is cut
to a whole number of periods; when the regions of all radii do not overlap but
those of the smaller ones do, the region is theirs and the larger radii are
fitted over it too (so that their bias shows as a drift). The exponent is the mean of the slopes of all
curves over it.

The verdict checks bias as well as agreement (Kantz 1994; Rosenstein et al.
1993; Kantz & Schreiber 2004, sec. 11.4: in the linear region the curves of
different radii are parallel, the slope does not depend on the radius):
\itemize{
  \item \code{"consistent across radii"}: the slopes' range is at most
    \code{tolerance} (20\%, see \code{\link{estimate}}) of their mean, and the
    checks below pass. A radius whose curve has no linear region is left out,
    and named in the note, as long as two radii remain (otherwise \code{"one
    radius left"}).
  \item \code{"depends on the radius"} (\code{NA}): over three radii or more the
    slopes rise or fall monotonically with the radius by more than
    \code{tolerance / 2} (10\%) of their mean. The default family then moves
    down by factors \eqn{\sqrt 2}{sqrt(2)}, a radius at a time, to at most 8 times below
    \eqn{r_0}, while the slope keeps falling with the radius (large radii bias it
    low) and the new radius has neighbours; it moves down as well when the
    curves of the default family have no common straight stretch
    (\code{"regions disjoint"}, \code{"one radius left"}). The search ends at
    the first family whose curves agree; when the next smaller radius gives
    no linear region (too few neighbours), the family before it is kept and the
    note gives the length of series that would let the radii come down a step
    further: \eqn{N 2^{D/2}}{N 2^(D/2)}, \eqn{D} the local dimension estimated from
    the distances to the nearest neighbours (Levina & Bickel 2005), a lower
    bound. The radii tried are in \code{radius_search}. A smaller monotonic
    drift is noted.
  \item \code{"one radius (agreement not checked)"}: a single radius keeps its
    value, with a note that its independence of the radius was not checked.
  \item \code{"embedding too low"} (\code{NA}): for a series (from its first
    20,000 samples), false nearest neighbours (Kennel et al. 1992; \code{rtol} 10,
    \code{atol} 2) are more than 1\% at the dimension used and at least halve at
    the next: the attractor is not unfolded and the slope is biased (the
    Ikeda map needs 4).
  \item \code{"uncertain"} (\code{NA}): the interval below reaches more than
    \eqn{1.5} \code{tolerance} (30\%) of the value away from it.
  \item \code{"too few orbits"} (\code{NA}): an oscillating series spans fewer
    than 100 periods. The neighbours of a reference at a relative distance
    \eqn{\rho} across the flow come from about \eqn{\rho^{-(D-1)}}{rho^-(D - 1)} passes of the
    orbit (the count of Eckmann & Ruelle 1992 for an attractor of dimension
    \eqn{D} near 2, seen across the flow), so radii of 1\% of the attractor take
    some 100 orbits; shorter records give slopes that agree across radii yet
    are biased (8,000 samples of the \enc{Rössler}{Rossler} system at 0.05, 68 orbits: 0.047
    for 0.0714; 5,000 of the Lorenz system at 0.01: 1.4--1.5 for 0.906).
  \item \code{"transient at the start"} (\code{NA}, before the verdicts on
    the curves): for a series, the leading blocks of 20 (of at least two
    periods each) have less than half the median block's standard deviation,
    the first less than a quarter. Such a start (a simulation begun off the
    attractor, spiralling out of a fixed point) is another dynamics whose
    points crowd together, so small radii measure the fixed point's
    instability: a \enc{Rössler}{Rossler} record with \eqn{a = 0.15}, \eqn{b = 0.2},
    \eqn{c = 10} begun at the origin (the shape of \code{rossler.ts} in
    tseriesChaos) gives 0.074, the real part \eqn{a/2} of the focus's
    eigenvalues, for the attractor's 0.086 (0.09 in Wolf et al. 1985). The note
    names the samples to drop.
  \item \code{"no exponential divergence"} (\code{NA}): the fitted line rises by
    less than half a nat over the region, as for a limit cycle.
}
The interval (\code{confint}) spans, for every radius used, the slopes over
the region and over its first and last parts (a period shorter each when the
region spans two periods or more, else a third shorter;
\code{estimate$variants}), widened by each radius's fit interval: it covers
what the choice of radius and region changes. Other refusals say why in
\code{estimate$note}: \code{"too few steps"} (the curve ends before the
transient and one region), \code{"saturates early"} (no exponential divergence
resolved, as for noise and most short real series), \code{"no linear
region"}, \code{"regions disjoint"}, \code{"radii disagree"} or \code{"no
neighbours"}.

Checked against published values (Sprott 2003; Wolf et al. 1985), with the
tolerances asked of a value \code{"consistent across radii"}: the \enc{Hénon}{Henon}
map 0.419 \eqn{\pm} 0.06 per step (3,000 samples, dimension 2: 0.420), the Ikeda map
(\eqn{u = 0.9}) 0.508 \eqn{\pm} 0.06 per step (5,000 samples, dimensions 4 and 5:
0.514, 0.509; 10,000 samples, dimension 6: 0.513; 20,000 samples, dimensions 4--6:
0.489, 0.501, 0.507), the \eqn{x} series
of the Lorenz system sampled at 0.01, 0.906 \eqn{\pm} 0.15 per time unit (20,000
samples, dimension 5, delay 10: 1.02), of the \enc{Rössler}{Rossler} system
(\eqn{a = b = 0.2}, \eqn{c = 5.7}) sampled at 0.1, 0.0714 \eqn{\pm} 0.02 (10,000 samples,
dimension 3, delay 15: 0.075), the logistic map at \eqn{r = 4} \eqn{\ln 2} within 5\%;
the Ikeda map at dimensions 2 and 3 is refused as embedded too low, and from
3,000 samples at every dimension (at 5 and 6 with the length of series to try). A flow
followed for 20 to 60 steps is refused (\code{"too few steps"}), and so are
AR(1) noise, \code{sunspot.year} and \code{lynx}.
}
\value{
An object of class \code{chaosbox_divergence}: a list with \code{steps} (0 to
\code{time_steps}), \code{divergence} (the curve of the smallest radius,
\code{radius}), \code{radii} and \code{curves} (one column per radius),
\code{radius_rule} (how the default radii were found), \code{radius_search}
(the smallest radius of each family tried, its verdict and value, when the
default family was checked against smaller radii), \code{correlation_time},
\code{embedding_window} and \code{period} (in steps; \code{NA} without an
oscillation), \code{fnn} (the false-neighbour fractions at the dimension and
the next, or \code{NULL}), the parameters and \code{estimate}, the
slope over the linear part of the curves, after the initial alignment transient
and before saturation, in nats per time unit when the sampling step is known
(\code{dt}: the \code{deltat} of a \code{ts}, as \code{lorenz_system()} returns,
or a \code{dt} attribute) and per step otherwise; \code{estimate$unit} says
which; \code{estimate$fits} holds the slope of every radius,
\code{estimate$variants} the slopes over the parts of the region,
\code{estimate$verdict} the verdict, \code{estimate$region} the steps fitted
and \code{estimate$radius_drift} the relative change of the slope from the
smallest to the largest radius when it is monotonic. Plots are drawn
in the time unit of the exponent. For the methods see \code{\link{chaosbox-methods}}. The curve is all zero when no reference vector had
enough neighbours.
}
\references{
Sprott, J. C. (2003). \emph{Chaos and Time-Series Analysis}. Oxford University
Press (Lyapunov exponents of the canonical systems).

Kantz, H. (1994). A robust method to estimate the maximal Lyapunov exponent of a
time series. \emph{Physics Letters A} 185, 77--87.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis}, 2nd
ed., Cambridge University Press, sec. 11.4.

Eckmann, J.-P. and Ruelle, D. (1992). Fundamental limitations for estimating
dimensions and Lyapunov exponents in dynamical systems. \emph{Physica D} 56,
185--187.

Kennel, M. B., Brown, R. and Abarbanel, H. D. I. (1992). Determining embedding
dimension for phase-space reconstruction using a geometrical construction.
\emph{Physical Review A} 45, 3403--3411.

Wolf, A., Swift, J. B., Swinney, H. L. and Vastano, J. A. (1985). Determining
Lyapunov exponents from a time series. \emph{Physica D} 16, 285--317.

Levina, E. and Bickel, P. J. (2005). Maximum likelihood estimation of intrinsic
dimension. \emph{Advances in Neural Information Processing Systems} 17, 777--784.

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
