\name{chaosbox-vocabulary}
\alias{chaosbox-vocabulary}
\alias{chaosbox-progress}
\title{Argument Names of chaosbox: One Name, One Meaning}
\description{
Every function of the package names its arguments from this table, and each
name means the same thing wherever it appears.

Rules:
\itemize{
  \item A singular name is one value; the plural of the same name is a vector of
    values to sweep: \code{dimension} / \code{dimensions}, \code{radius} /
    \code{radii}, \code{horizon} / \code{horizons}, \code{scales},
    \code{masses}, \code{offsets}, \code{measures}. Other names ending in
    \emph{s} are counts of things (\code{time_steps}, \code{max_references},
    \code{n_surrogates}, \code{passes}, \code{pixels}, \dots), as listed below.
  \item \code{delay = NULL} means the delay the input carries (that of a
    \code{\link{suggest_embedding}} result or a \code{\link{delay_embed}}
    result), else 1; in every function.
  \item \code{theiler_window = NULL} means one autocorrelation time (the first
    lag at which the autocorrelation falls below \eqn{1/e}), capped so that
    pairs remain; in every function except those whose method defines the
    window: sample and multiscale entropy exclude only self-matches
    (\code{theiler_window = 1}, Richman & Moorman 2000) and approximate entropy
    counts them (\code{theiler_window = 0}, Pincus 1991).
  \item Line minima come in one order: \code{min_diagonal}, then
    \code{min_vertical}.
  \item \code{seed} appears only where random numbers are drawn; \code{threads}
    on every function that runs native work of more than linear cost.
  \item Input: every analysis takes a series (with \code{dimension} or
    \code{dimensions} and \code{delay}), a phase space (a matrix or a
    \code{\link{delay_embed}} result) or a \code{\link{suggest_embedding}}
    result. A suggestion supplies its delay and its dimension; when it found no
    dimension, give \code{dimension} or \code{dimensions} and the suggested
    delay is used.
}
Old names keep working for one release with a deprecation warning:
\code{evolution} (now \code{time_steps}), \code{reference_count}
(\code{max_references}), \code{dimension} where a sweep is meant
(\code{dimensions}), \code{horizon} where a sweep is meant
(\code{horizons}), \code{n} (\code{n_surrogates}), \code{which} of
\code{\link{recurrence_histograms}} (\code{lines}); \code{seed} of the
deterministic \code{\link{windowed_recurrence}} and
\code{\link{windowed_dimension}} is ignored with a warning.
}
\section{Names}{
\describe{
  \item{\code{x}}{the data: a series, a phase space or an embedding suggestion.}
  \item{\code{y}}{a second series or phase space (cross analyses).}
  \item{\code{joint}}{\code{TRUE} for a joint analysis of \code{x} and \code{y} (both must recur), \code{FALSE} for cross.}
  \item{\code{dimension}}{one embedding dimension.}
  \item{\code{dimensions}}{embedding dimensions to sweep.}
  \item{\code{max_dimension}}{the largest dimension looked at.}
  \item{\code{delay}}{the delay, in samples.}
  \item{\code{theiler_window}}{pairs closer in time than this many samples are not counted.}
  \item{\code{radius}}{one neighbourhood radius (maximum norm unless \code{norm} says otherwise).}
  \item{\code{radii}}{radii to sweep.}
  \item{\code{radius_sd}}{the radius as a multiple of the series' standard deviation.}
  \item{\code{rate}}{the target recurrence rate that sets the radius.}
  \item{\code{rate_per_window}}{\code{TRUE} to apply \code{rate} in each window rather than once for the whole record.}
  \item{\code{norm}}{the distance: \code{"max"}, \code{"euclidean"} or \code{"manhattan"}.}
  \item{\code{boxes}}{the number of boxes per axis of the neighbour-search grid.}
  \item{\code{bins}}{the number of histogram bins.}
  \item{\code{max_lag}, \code{lag}}{the largest lag looked at; one lag.}
  \item{\code{order}}{the order \eqn{q} of a generalized sum.}
  \item{\code{masses}}{fixed masses (fractions of neighbours) to sweep.}
  \item{\code{max_references}}{the largest number of reference vectors used.}
  \item{\code{time_steps}}{how many steps neighbourhoods are followed forward in time.}
  \item{\code{min_neighbours}, \code{max_neighbours}, \code{neighbours}}{the least, the most, and the exact number of neighbours.}
  \item{\code{initial_radius}, \code{radius_factor}}{the first radius of a growing search and its factor.}
  \item{\code{separation}}{how the distance between two trajectories is measured.}
  \item{\code{passes}}{how many times noise reduction is applied.}
  \item{\code{manifold_dimension}, \code{weighting}}{projective noise reduction: the dimension of the local manifold kept, and how the coordinates are weighted.}
  \item{\code{min_diagonal}, \code{min_vertical}}{the shortest diagonal and vertical line counted.}
  \item{\code{lines}}{which line histograms to compute.}
  \item{\code{measures}}{which recurrence measures to report.}
  \item{\code{offsets}}{diagonal offsets to sweep.}
  \item{\code{pixels}}{the side of a recurrence image, in pixels.}
  \item{\code{chunks}}{how many blocks a long recurrence computation is split into.}
  \item{\code{separations}, \code{step}, \code{fractions}, \code{levels}}{space-time separation: time separations, their step, the number of contour fractions, or the fractions themselves.}
  \item{\code{point}, \code{normal}}{a point on a Poincare plane and its normal.}
  \item{\code{horizon}, \code{horizons}}{one forecast horizon; horizons to sweep (in samples).}
  \item{\code{theta}}{the S-map's localisation \eqn{\theta} (several values are swept: the method's own symbol, Sugihara 1994).}
  \item{\code{method}}{the variant of the method.}
  \item{\code{scales}}{coarse-graining scales to sweep.}
  \item{\code{normalise}}{divide by the largest possible value.}
  \item{\code{tolerance}, \code{max_iter}, \code{exact}}{convergence tolerance, most iterations, and which property a surrogate keeps exactly.}
  \item{\code{n_surrogates}}{how many surrogates.}
  \item{\code{surrogate_method}, \code{period}}{the surrogates a coupling test compares with, and the period of seasonal or twin surrogates.}
  \item{\code{z}}{a conditioning series (conditional transfer entropy).}
  \item{\code{target_dimension}, \code{source_dimension}}{the embedding dimensions of the target's past and of the source's past.}
  \item{\code{binning}}{how bins are cut: equal width or equal count.}
  \item{\code{library_sizes}, \code{libraries}, \code{n_libraries}}{convergent cross mapping: the library sizes to sweep, how libraries are drawn, and how many per size.}
  \item{\code{tp}}{\code{cross_map}'s prediction lead, in samples (its name in the literature of the method; \code{horizon} elsewhere).}
  \item{\code{statistic}, \code{alternative}}{the statistic of a test and the side of its alternative.}
  \item{\code{width}, \code{step}}{window length and step, in samples.}
  \item{\code{series}, \code{grid}, \code{FUN}, \code{...}}{inputs and the function of \code{\link{analyse_series}} and \code{\link{analyse_grid}}.}
  \item{\code{delay_method}, \code{dimension_method}, \code{fnn_threshold}, \code{cao_threshold}, \code{rtol}, \code{atol}}{the rules of \code{\link{suggest_embedding}} and its two dimension criteria.}
  \item{\code{tolerance}, \code{min_points}, \code{max_slope}, \code{saturation_tolerance}, \code{min_pairs}, \code{beyond}, \code{upper_bound}, \code{region}}{the rules that read an estimate off a curve (see \code{\link{estimate}}).}
  \item{\code{indices}}{rows whose neighbours are listed.}
  \item{\code{count}, \code{largest}, \code{smallest}}{how many radii \code{\link{log_radii}} gives and their range.}
  \item{\code{n}, \code{a}, \code{b}, \code{dt}, \code{sigma}, \code{rho}, \code{beta}, \code{start}, \code{transient}}{test systems: length, parameters, sampling step, start and discarded transient.}
  \item{\code{seed}}{\code{NULL} (the session's random stream) or a number that fixes the random streams.}
  \item{\code{threads}}{native threads, by default \code{getOption("chaosbox.threads", 2L)}; results are identical for every count.}
}
}
\section{Progress}{
Long calls (the sums and sweeps of the native code, the surrogate tests, the
windowed analyses, \code{\link{analyse_series}} and \code{\link{analyse_grid}})
report progress through the \pkg{progressr} package, and nothing they compute is
written to standard output. With \code{options(chaosbox.progress = TRUE)} (the
default in interactive sessions) a call that is not already inside
\code{progressr::with_progress()} shows the user's \code{progressr::handlers()}
(a text bar on standard error unless set otherwise); with
\code{options(chaosbox.progress = FALSE)} it shows nothing. Inside
\code{progressr::with_progress()}, or with \code{progressr::handlers(global = TRUE)},
progress is reported to those handlers.
}
\seealso{\code{\link{chaosbox-package}}}
\keyword{misc}
