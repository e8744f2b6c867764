\name{information_dimension}
\alias{information_dimension}
\title{Fixed-mass information dimension}
\description{
For each mass \eqn{p}, the mean base-10 logarithm of the distance from each
reference vector to its \eqn{k}-th nearest eligible vector, \eqn{k = \lfloor p N' \rfloor + 1}
of the \eqn{N' = N - (2w' + 1)} candidates, where \eqn{w' = \max(w - 1, 0)} is the
Theiler window \eqn{w} translated to the routine's strict test (see
\code{theiler_window}). The information dimension \eqn{D_1} is the
slope of the log mass against that mean.
}
\usage{
information_dimension(x, masses = 10^seq(-3, -1, length.out = 9),
  max_references = NULL, theiler_window = NULL, max_neighbours = 100,
  initial_radius = NULL, radius_factor = 1.2, boxes = NULL, dimensions =
  NULL, delay = NULL, threads = getOption("chaosbox.threads", 2L), dimension
  = NULL, reference_count = NULL)
}
\arguments{
\item{dimensions, delay}{for a series \code{x}: the embedding dimensions
  (consecutive, such as \code{1:5}; the estimate then tests saturation across
  them) and the delay (by default that of a \code{\link{suggest_embedding}} result, else 1);
  \code{NULL} when \code{x} is a phase space. A suggestion without a dimension takes \code{dimensions}.}
  \item{dimension}{the old name of \code{dimensions}: still accepted, with a
    deprecation warning, for one release.}
  \item{x}{a phase space (a matrix with rows as vectors in time order, or a \code{\link{delay_embed}} result), or a numeric series with \code{dimensions} and \code{delay}.}
  \item{masses}{fractions of the data in \eqn{[0, 1)}.}
  \item{reference_count}{the old name of \code{max_references}: still accepted for this release, with a deprecation warning.}
  \item{max_references}{the first \code{max_references} vectors are the references;
    by default enough to span 50 Theiler windows, at least 1,000 and at most all:
    \code{min(N, max(1000, 50 * w))}. Fewer than \code{min(N, 30 * max(w, 1))}
    (a stretch of the trajectory too short to sample a flow's attractor) and the
    estimate is refused with verdict \code{"too few references"}.}
  \item{theiler_window}{\eqn{w}: a vector \eqn{j} is eligible for reference \eqn{i}
    only if \eqn{|i - j| \ge w} (and \eqn{j \ne i}); the routine's own test is
    \eqn{|i - j| > w'} with \eqn{w' = \max(w - 1, 0)}. Needs \eqn{N \ge 2w' + 2}.}
  \item{max_neighbours}{upper bound of \eqn{k}; a larger \eqn{k} is capped and the
    candidates are cut down in proportion, which saves work for large masses:
    with \eqn{k > } \code{max_neighbours}, \eqn{k} becomes \code{max_neighbours}
    and only rows \eqn{1, \ldots, 2w' + 2 + N''} remain candidates, with
    \eqn{N'' = \lfloor N' \cdot} \code{max_neighbours} \eqn{/ k \rfloor} (the uncapped
    \eqn{k}): the first rows, in time order, not a sample.}
  \item{initial_radius, radius_factor}{the search radius starts at
    \code{initial_radius} (by default a thousandth of the data's span) and grows by
    \code{radius_factor} (\eqn{> 1}) until every reference has \eqn{k} eligible
    neighbours. The results do not depend on them; only the work does.}
  \item{boxes}{boxes per side of the search grid; by default from the number of vectors.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
In interactive sessions each mass is computed by its own call, with a progress
bar; otherwise all masses go to the library at once. The results are the same.
A series is embedded at each of \code{dimensions} (using the vectors that
exist at the largest), and the estimate applies the saturation rule of
\code{\link{estimate}} across them (the same rule as for \eqn{D_2}: converged
slopes at \code{beyond} = 2 dimensions past the one where they converge, below
the Eckmann--Ruelle bound \eqn{2\log_{10} N}{2 log10 N}): otherwise the value is \code{NA}
with \code{estimate$verdict} and a note. The Henon map over dimensions 1-3 is
\code{"needs more dimensions"}; over 1-4 (3,000 points) it saturates near 1.24
(published 1.26, Grassberger & Procaccia 1983). A series whose spectrum is a
power law (power-law noise) is refused with the advice of a test against linear
surrogates, as for \eqn{D_2} (see \code{\link{estimate}}). Masses whose mean neighbour
distance at the largest dimension is at or below the data's resolution are
kept out of the automatic region, and so are the masses whose mean neighbour
distance at the largest dimension exceeds \code{max_radius} (an argument of
\code{estimate()}, default 0.5) times the largest standard deviation of a
coordinate: the fixed-mass radii grow with the embedding dimension, and where
they reach the attractor's size the log mass bends up against the mean log
radius and the slope keeps growing with \eqn{m} (Kantz & Schreiber 2004, ch. 6:
the scaling range ends well below the attractor's extent). With fewer than
\code{min_points} masses left the verdict is \code{"no scaling region"} with a
note that says so. When the delay is known (a series), the converged run must
also span the series' correlation time \eqn{\tau} (the first lag at which its
autocorrelation falls below 1/e, the package's default Theiler window, whatever
window is used): the rule asks for at least
\eqn{\lceil \tau / \mathrm{delay} \rceil}{ceiling(tau / delay)} dimensions beyond
the one where the slopes converge (the number used is \code{estimate$beyond}):
consecutive dimensions a small delay apart share all but one coordinate, and
the slopes of a finely sampled flow embedded with delay 1 creep up over many
dimensions (Lorenz: 1.6 to 1.96 over \eqn{m = 2}--10), which is no saturation.
On the Lorenz system (\eqn{dt = 0.01}, 3,000--20,000 points, the default
references) this gives 2.07--2.17 from \code{x} where it saturates (delays 5--15, 6--20
dimensions; 1.94 from \code{z}, 2.18 from \code{y}), within the tolerance
1.9--2.2 around the published value (\eqn{D_1 \approx D_2 = 2.05 \pm 0.01}{D1 ~ D2 = 2.05 +- 0.01},
Grassberger & Procaccia 1983); delays 1--3 over up to 10 dimensions (5,000
points) are refused as not saturated or needing more dimensions, delay 5 gives
2.08. The tolerances of the saturation rule come from the standard errors of
the slopes (see \code{\link{estimate}}). Without these limits, dimensions 1--16 at delay 10
(5,000 points) gave a "saturated" 2.29, and 300 references a "saturated" 2.5. Duplicated vectors are reported in
\code{estimate$ties} and \code{estimate$warning}. Nothing is drawn at random:
the caller's random stream is left as it was, whatever \code{future} plan runs
the dimensions.
The estimate uses, by default, \eqn{(\psi(k) - \ln N') / \ln 10} as the log10
mass of the \eqn{k}-th neighbour's ball, \eqn{\psi} being the digamma function:
the unbiased form of \eqn{\log_{10}(k / N')} for the mean log distance, which
matters where \eqn{k} is small. \code{estimate(x, bias_correction = FALSE)}
regresses the nominal masses instead.
}
\value{
An object of class \code{chaosbox_information}: a list with \code{masses},
\code{neighbours} (the \eqn{k} the routine used for each mass, capped at
\code{max_neighbours}), \code{candidates} (\eqn{N'}, or the reduced count
\eqn{N''} where the cap applies), \code{mean_log_radius} (a matrix, one row per
embedding dimension, one column per mass), \code{dimensions}, the parameters used,
\code{ties} (the data's resolution and duplicated vectors) and \code{estimate}, \eqn{D_1} over an automatically chosen range of masses. For
the methods see \code{\link{chaosbox-methods}}.
}
\references{
Badii, R. and Politi, A. (1985). Statistical description of chaotic attractors:
the dimension function. \emph{Journal of Statistical Physics} 40, 725--750.

Grassberger, P. and Procaccia, I. (1983). Measuring the strangeness of strange
attractors. \emph{Physica D} 9, 189--208.

Grassberger, P. (1985). Generalizations of the Hausdorff dimension of fractal
measures. \emph{Physics Letters A} 107, 101--105.

Eckmann, J.-P. and Ruelle, D. (1992). Fundamental limitations for estimating
dimensions and Lyapunov exponents in dynamical systems. \emph{Physica D} 56,
185--187.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis}, 2nd
ed. Cambridge University Press, ch. 6 and 11.
}
\seealso{\code{\link{estimate}}, \code{\link{correlation_sums}}}
\examples{
ps <- delay_embed(henon_map(5000)[, "x"], 2)
# A series over several dimensions: information_dimension(x, dimensions = 1:4, delay = 1)
inf <- information_dimension(ps, reference_count = 500, theiler_window = 5)
inf
plot(inf)
}
