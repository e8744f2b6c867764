\name{estimate}
\alias{estimate}
\alias{estimate.default}
\alias{estimate.chaosbox_correlation_sums}
\alias{estimate.chaosbox_information}
\alias{estimate.chaosbox_divergence}
\title{Slope estimates over a scaling region}
\description{
Fits the dimension or exponent of a result over a scaling region, found
automatically or chosen by the user, and returns the result with its
\code{estimate} replaced. Every result is estimated automatically when it is made;
\code{plot} shades the region and draws the fitted line.
}
\usage{
estimate(x, region = NULL, ...)

\method{estimate}{chaosbox_correlation_sums}(x, region = NULL, tolerance = 0.1,
         min_points = 4, saturation_tolerance = 0.1, beyond = 2, ...)
\method{estimate}{chaosbox_information}(x, region = NULL, tolerance = 0.15,
         min_points = 3, bias_correction = TRUE, saturation_tolerance = 0.1,
         beyond = 2, max_radius = 0.5, ...)
\method{estimate}{chaosbox_divergence}(x, region = NULL, tolerance = 0.2,
         min_points = 3, ...)
\method{estimate}{default}(x, region = NULL, ...)
}
\arguments{
\item{saturation_tolerance}{\eqn{\tau} of the saturation rule (see Details):
  the largest relative spread a converged run of slopes may have, however
  large their standard errors.}
  \item{beyond}{the number of embedding dimensions beyond the one where the
    slopes converge that the rule asks for (default 2: the converged value must
    hold at three consecutive dimensions).}
  \item{x}{a result of \code{\link{correlation_sums}}, \code{\link{generalized_correlation_sums}}
    (or their phase-space forms), \code{\link{information_dimension}} or
    \code{\link{lyapunov_divergence}}; for \code{print}, an estimate.}
  \item{region}{\code{c(lower, upper)}: radii for correlation sums, masses for
    information-dimension data, time steps for a divergence curve; both ends
    included. \code{NULL} finds the region automatically.}
  \item{tolerance}{relative distance from the modal slope (see Details) within
    which a straight stretch counts as lying on it: the automatic region is the
    longest stretch (the straightest among equally long ones) whose least-squares
    slope is within this fraction of the mode, after the initial transient (which
    ends where the local slope has come down to within three tolerances of the
    mode); with no such stretch, the one whose slope is nearest the mode. For a divergence curve,
    the largest range of the slopes of its radii, relative to their mean, for
    the exponent to be reported (see \code{\link{lyapunov_divergence}}).}
  \item{min_points}{least number of points of an automatic region.}
  \item{bias_correction}{for information-dimension data: regress the digamma form
    of the log mass (see \code{\link{information_dimension}}) rather than the nominal masses.}
  \item{max_radius}{for information-dimension data: masses whose mean neighbour
    distance at the largest dimension exceeds \code{max_radius} standard
    deviations of the data are out of the automatic region (\code{Inf} for no limit).}
  \item{...}{unused.}
}
\details{
Correlation sums are fitted on \eqn{\log_{10} C} against \eqn{\log_{10} r} (divided
by \eqn{q - 1} for order-\eqn{q} sums) at every dimension over one region, found on
the largest dimension away from its edges (Kantz & Schreiber 2004, sec. 6.3;
Theiler 1990): every sum in it holds at least 50 pairs (the log of fewer has
a relative error above \eqn{1/\sqrt{50}}{1/sqrt(50)} = 14\%), is below 0.2 (larger sums
bend toward \eqn{C = 1} as the radius approaches the attractor's size), lies
above the data's resolution, and counts more than twice the pairs of
identical vectors (else ties govern it); the estimate is
the slope at the largest dimension, the slopes of all dimensions are in
\code{fits}. A divergence curve is fitted on its values against the step, by
its own region rule (see \code{\link{lyapunov_divergence}}).

The automatic region follows the slope-distribution method of Deshmukh et al.
(2021): every stretch of at least a tenth of the points gets a least-squares
slope, weighted by its length and straightness; the mode of that distribution
is the slope the curve keeps longest. The region is the longest straight
stretch within \code{tolerance} of the mode that lies after the initial
transient (where the local slope exceeds the mode by more than three
tolerances) and before saturation (where it falls below half of it). The cost
is quadratic in the number of points, computed as whole-vector arithmetic;
curves longer than 1,000 points are searched on 1,000 of them.

\strong{Saturation rule.} One rule decides for \eqn{D_2}, \eqn{D_q}, \eqn{D_1}
(and, on its per-dimension values, for \eqn{K_2} in \code{\link{correlation_entropy}})
whether a value is reported. A dimension is read as the slope over one scaling
region at each embedding dimension \eqn{m}: the region is a straight stretch
(local slopes that form a plateau in \eqn{r}: residual spread at most a tenth of
the rise) found at the largest dimension (Grassberger & Procaccia 1983; Theiler
1986; Kantz & Schreiber 2004, ch. 6). With \eqn{v_m} the slopes, \eqn{\tau} =
\code{saturation_tolerance} and \eqn{\rho = \max(|v_{\mathrm{last}}|, 1)}{rho = max(|v_last|, 1)}
(\eqn{\max(|v_{\mathrm{last}}|, 0.1)}{max(|v_last|, 0.1)} per delay time for \eqn{K_2}),
the tolerances come from the standard errors \eqn{s_m} of the values, so
that a plateau within its scatter is accepted and a steady climb is not.
For a slope, \eqn{s_m} combines the fit's standard error with half the
difference between the slopes over the lower and the upper half of the
region (what the region's choice changes; \code{fits[, "slope_se"]}); for
\eqn{K_2} it is the Poisson error of the pair counts,
\eqn{\sqrt{1/n_{m+1} - 1/n_m}}{sqrt(1/n[m+1] - 1/n[m])}, with the spread over the radii
(Kantz & Schreiber 2004, sec. 6.4). Each \eqn{s_m} is at least
\eqn{0.005\rho}{0.005 rho}, a resolution floor. With \eqn{z = 2}:
\enumerate{
  \item the converged run is the longest run of the last dimensions whose
    slopes lie within \eqn{z\sqrt{2}\max s}{z sqrt(2) max(s)} of each other (largest minus
    smallest), and never more than \eqn{\tau\rho}{tau * rho} apart;
  \item the slopes still move, verdict \code{"not saturated"}, when that run is
    the last dimension alone, when the last increment exceeds
    \eqn{z\sqrt{s_L^2 + s_{L-1}^2}}{z sqrt(s_L^2 + s_(L-1)^2)}, or when they creep: the
    least-squares trend over the last \eqn{\max(}\code{beyond}\eqn{+ 1, 4)}
    dimensions of the run exceeds \eqn{z} times its standard error, read from the
    scatter of those values about the trend (values of neighbouring dimensions
    share their radii and most of their pairs, so their differences are far
    more precise than each value), and \eqn{0.01\rho}{0.01 rho} per dimension. A creep whose
    increments keep one sign and shrink geometrically (ratio \eqn{r < 0.8}, none
    above 1.2 times the one before) converges, and is accepted when what remains
    of it, \eqn{|\Delta_L| r / (1 - r)}{|last increment| r / (1 - r)}, is within
    \eqn{z s_L}{z s_L}: the slow edge-singularity bias of the logistic map's
    \eqn{D_2} is such an approach. Nor may the upper half of the run (its
    last \eqn{\max(4, \lceil k/2 \rceil)}{max(4, ceiling(k / 2))} of \eqn{k} dimensions) climb or fall
    steadily: a least-squares trend above \eqn{z} times its standard error
    (from the scatter about it) whose change over those dimensions exceeds
    \eqn{z} times the median standard error of their slopes is growth, not
    a plateau within its scatter (the same converging approach excepted). The
    Henon map from 3,000 points, dimensions 1-12 (slopes 1.22 at \eqn{m = 2}
    to 1.33 at \eqn{m = 12}, about 0.9\% per dimension and faster at large
    \eqn{m}, where ever fewer close pairs remain) is refused this way instead
    of giving 1.33 for the published 1.21; an approach that levels off, as
    the Lorenz flow's \eqn{D_2} does, is not;
  \item a converged run must hold the dimension where it starts and
    \code{beyond} more, and for a series embedded with a known delay at least
    \eqn{\lceil \tau_c / \mathrm{delay} \rceil}{ceiling(tau_c / delay)} more,
    where \eqn{\tau_c}{tau_c} is the series' correlation time (the first lag at
    which its autocorrelation falls below 1/e): dimensions a small delay apart
    share all but one coordinate, and a finely sampled flow's slopes creep over
    many of them. Otherwise the verdict is \code{"needs more dimensions"} and
    the note says up to which dimension to extend the sweep (the number used is
    in the evidence's \code{beyond});
  \item the local slopes must form a plateau over the region at the largest
    dimension: the least-squares slopes over its lower and its upper half
    (regions of four points or more) may differ by at most \eqn{2\tau\rho}{2 * tau * rho},
    else \code{"no plateau"};
  \item a saturated dimension above the Eckmann & Ruelle (1992) bound
    \eqn{2 \log_{10} N}{2 log10 N} for \eqn{N} vectors is refused, verdict
    \code{"above bound"}: \eqn{N} points cannot resolve it.
}
For correlation sums a value is also refused, verdict \code{"dominated by
ties"}, when identical vectors make up half or more of the pairs counted at the
smallest radius of the region (see below). The value reported is the slope at
the largest dimension. Other verdicts:
\code{"saturated"}, \code{"not tested"} (one dimension: the value is reported,
saturation untested), \code{"no scaling region"}. Every verdict but
\code{"saturated"} and \code{"not tested"} gives \code{NA} and a \code{note}.
Every \code{"not saturated"} and \code{"needs more dimensions"} note says
what to try (\code{saturation$advice}): the dimension to extend the sweep to
(where shrinking increments would fall inside the scatter, plus
\code{beyond}; five more dimensions for a slow creep of less than 5\% of the
value per dimension), or that no extension is likely to help (steps of 5\%
and more that do not slow down, as for noise; wandering values; a limit above
the bound). Where the slopes over the lower dimensions alone saturate, the note
names them (\code{saturation$advice$lower_dimensions}, e.g. \code{dimensions =
1:6} for the Henon case above). No advice names a dimension above
\eqn{\lfloor 4 \log_{10} N \rfloor + 1}{floor(4 log10 N) + 1} (15 for 4,000 vectors):
an attractor of dimension \eqn{D} needs embeddings up to \eqn{2D + 1}
(Sauer, Yorke & Casdagli 1991) and \eqn{N} vectors resolve \eqn{D} up to
\eqn{2 \log_{10} N}{2 log10 N} (Eckmann & Ruelle 1992); where the rule would need
more (power-law noise, whose long correlation time asks for a run of hundreds
of dimensions), the note says that no extension within that will settle it.
For a series whose spectrum is a power law \eqn{f^{-\alpha}}{f^-alpha}
(\eqn{1 < \alpha < 3}{1 < alpha < 3}, least-squares fit of the log periodogram
explaining at least 90\% of its variance) every refusal of \eqn{D_2},
\eqn{D_1} and \eqn{K_2} by this pipeline (and \eqn{K_2}'s \code{"dimension not
saturated"}) says instead that no
extension will settle it and advises a test against linear surrogates
(\code{surrogate_test(x, statistic, method = "iaaft")} or \code{"phase"};
\code{saturation$advice$surrogates} is \code{TRUE}): such noise has an
apparent, finite \eqn{D_2} near \eqn{2 / (\alpha - 1)}{2 / (alpha - 1)} without
any attractor (Osborne & Provenzale 1989). A refusal that would read
\code{"needs more dimensions"} then reads \code{"not saturated"}, so that
verdict and note agree. For \eqn{K_2}, read at \eqn{m} from the sums at
\eqn{m} and \eqn{m + 1}, the dimensions the note names (and
\code{saturation$advice$extend_to}) are those of the \code{dimensions} argument
to pass, while \code{saturation$advice$lower_dimensions} keeps \eqn{K_2}'s own
\eqn{m}: the Henon map from 20,000
samples at \code{dimensions = 1:12} (K2 at \eqn{m = 1}--11) is told to extend
the dimensions to 13.
\code{\link{correlation_sums}}, \code{\link{generalized_correlation_sums}},
\code{\link{information_dimension}} and \code{\link{correlation_entropy}} share this
one pipeline: saturation, then the plateau in \eqn{r}, then the ties.
For example the Henon map over dimensions 1-3 (slopes 0.95, 1.22, 1.23)
converges at \eqn{m = 2} with one dimension beyond it: \code{"needs more
dimensions"}, extend to 4; over 1-6 it is saturated at 1.22-1.25.

\strong{Resolution and ties.} The data's resolution is the smallest non-zero
difference between two of its values; in the maximum norm no two distinct
vectors are closer, so radii at or below it count only identical vectors and
are kept out of every automatic region (masses whose mean neighbour distance
is at or below it, for \eqn{D_1}). \code{estimate$ties} holds the resolution,
the fraction of vectors (at the largest dimension) that duplicate another, the
pairs of identical vectors that the Theiler window leaves (the pairs the sums
count) and, for correlation sums, their share of the pairs counted at the
smallest radius of the region. \code{estimate$warning} (printed) is set when
that share is at least 5\% (where no share is known, as for \eqn{D_1} and
\eqn{D_q}: when at least 1\% of the vectors are duplicated), or when a value
below 0.5 comes from data with any duplicated vectors.

\code{estimate()} is kept for choosing another region; the standard accessors
\code{coef()} and \code{confint()} read the result (see
\code{\link{chaosbox-methods}}).
}
\value{
\code{x} with \code{x$estimate} an object of class \code{chaosbox_estimate}: a list
with \code{quantity}, \code{symbol}, \code{value} (\code{NA} when no region is
usable or the slopes do not saturate), \code{unit}, \code{region}, \code{points}
(indices of the fitted points), \code{automatic}, \code{fit} (intercept, slope,
its standard error and degrees of freedom), \code{fits} (one row per dimension, with \code{slope_se}, the standard error the
saturation rule uses),
\code{scale} (from the fitted slope to the value), \code{saturated}
(\code{TRUE}, \code{FALSE}, or \code{NA} when not tested), \code{verdict} (one of
the verdicts above; \code{NULL} for a divergence curve), \code{saturation} (the
rule's evidence: \code{converged_at}, \code{run}, \code{trend},
\code{last_increment}, \code{beyond}, \code{tolerance}, \code{bound}, \code{se},
\code{scatter}, \code{remainder}, \code{advice}, \code{plateau}),
\code{ties}, \code{warning}, and a \code{note} when there is no value or
something is wrong. \code{print} shows the verdict before the number.
}
\references{
Eckmann, J.-P. and Ruelle, D. (1992) Fundamental limitations for estimating
dimensions and Lyapunov exponents in dynamical systems. \emph{Physica D} 56,
185--187.

Grassberger, P. and Procaccia, I. (1983) Characterization of strange
attractors. \emph{Physical Review Letters} 50, 346--349.

Kantz, H. and Schreiber, T. (2004) \emph{Nonlinear Time Series Analysis}, 2nd
ed., Cambridge University Press, ch. 6.

Osborne, A. R. and Provenzale, A. (1989) Finite correlation dimension for
stochastic systems with power-law spectra. \emph{Physica D} 35, 357--381.

Sauer, T., Yorke, J. A. and Casdagli, M. (1991) Embedology. \emph{Journal of
Statistical Physics} 65, 579--616.

Theiler, J. (1986) Spurious dimension from correlation algorithms applied to
limited time-series data. \emph{Physical Review A} 34, 2427--2432.

Theiler, J. (1990) Estimating fractal dimension. \emph{Journal of the Optical
Society of America A} 7, 1055--1073.

Deshmukh, V., Meikle, R., Bradley, E., Meiss, J. D. and Garland, J. (2021)
Using scaling-region distributions to select embedding parameters.
\emph{Chaos} 31, 033109.
}
\examples{
x <- henon_map(4000)[, "x"]
cs <- correlation_sums(x, dimensions = 1:5, theiler_window = 5)
cs$estimate
cs$estimate$verdict
estimate(cs, region = c(0.02, 0.2))$estimate
}
