\name{chaosbox-package}
\alias{chaosbox-package}
\alias{chaosbox}
\docType{package}
\title{Kernels for Nonlinear Time-Series Analysis}
\description{
Correlation sums and the correlation dimension, generalized dimensions, the
fixed-mass information dimension, the correlation entropy, the divergence curve
of the maximal Lyapunov exponent and the Lyapunov spectrum, nonlinear noise
reduction, Poincare sections, space-time separation plots, recurrence
quantification, the choice of delay and embedding dimension, sample,
approximate, multiscale and permutation entropy, and nonlinear prediction.
Neighbourhoods come from a box-assisted search within a radius or an exact
nearest-neighbour search, done by compiled routines called through
\code{\link{.Call}} (and \code{\link{.C}} for two of the library's exported
routines). The R functions validate every argument before any native call,
return result objects with \code{print} and \code{plot} methods and the
standard generics (\code{summary}, \code{coef}, \code{confint},
\code{as.data.frame}; see \code{\link{chaosbox-methods}}), and estimate slopes
over scaling regions (see \code{\link{estimate}}).

An automatic estimate is either given or refused: each carries a
\code{verdict}, its \code{value} (\code{NA} when refused) and a \code{note}
saying why. One saturation rule across embedding dimensions decides for the
correlation, generalized and information dimensions and the correlation entropy
(see \code{\link{estimate}}); the data's resolution and its ties are recorded
and can refuse a value; the maximal Lyapunov exponent is given only where the
divergence curves of several radii agree. The vignette
\code{vignette("chaosbox")} walks through a complete analysis, and
\code{demo("analysis", package = "chaosbox")} runs one on the Henon map and the
Lorenz system.
}
\details{
Distances are maximum-norm distances; a vector lies within radius \eqn{r} of
another when every coordinate differs by strictly less than \eqn{r}. Two
families follow their own literature: sample and approximate entropy count
templates within distance \eqn{\le r}, and the prediction methods use the
Euclidean norm. Row indices in R are 1-based.

Inputs follow one rule in every analysis: a numeric series (a vector,
\code{ts} or a data frame of one column) together with \code{dimension} (or \code{dimensions}) and
\code{delay}, or a phase space: a matrix of rows in time order, or the
\code{\link{delay_embed}} result, which carries its delay and sampling step. A
bare series without a dimension is an error that says what to pass.

Pairs of vectors close in time are left out through a Theiler window
\code{theiler_window = w}: a pair \eqn{(i, j)} is used only when
\eqn{|i - j| \ge w}, and never \eqn{i = j}, so 0 and 1 both exclude only the
self pair. Every function translates \eqn{w} to the test of its native routine.
By default the window is the first lag at which the autocorrelation of the whole
series (the first coordinate of a phase space) falls below \eqn{1/e}, the same rule
in every function whose \code{theiler_window} defaults to \code{NULL} (sample and
multiscale entropy default to 1 and approximate entropy to 0, as in their
literature), and, outside the entropies, a window of 0 given explicitly draws a warning
(silenced with \code{options(chaosbox.warn_theiler = FALSE)}). Argument names
follow one vocabulary, listed in \code{\link{chaosbox-vocabulary}}, which also
says how long computations report progress (through \pkg{progressr}, never on
standard output). Long computations can be interrupted, and native working
memory that cannot be obtained is an error, never a zero or unchanged result.
Outputs and working memory are held to \code{getOption("chaosbox.max_memory")}
bytes (4e9 when unset): an output whose size is known before it is built
(neighbour lists by a recurrence \code{rate}, a box table by \code{boxes}, a
picture by \code{pixels}, tables by their dimensions and radii) is refused
before any of it is spent, with an error naming the argument that sizes it and
the memory it would need; neighbour lists whose size only the search tells (a
\code{radius}) stop at the limit with the same error. The streamed measures
(\code{\link{recurrence_histograms}}, \code{\link{recurrence_image}}) never
hold the lists.

The costly computations (correlation and generalized sums, the information
dimension, the divergence curve and the spectrum, noise reduction, recurrence
plots and their histograms, mutual information and autocorrelation, the
entropies and the predictions) take \code{threads}, by default
\code{getOption("chaosbox.threads", 2L)}: set \code{options(chaosbox.threads = n)}
to use \code{n} cores. Their results are identical, bit for bit, for every
thread count. The package never sets a \code{future} plan; independent pieces of
work (such as the dimensions of \code{\link{information_dimension}}) follow the
plan the user sets. Inside the workers of such a plan (other R processes) the
default is one thread, since the workers already keep that many cores busy: a
\code{chaosbox.threads} option set in the calling session is carried to the
workers instead, and a \code{threads} argument given explicitly always holds.

Functions:
\itemize{
  \item test systems and embedding: \code{\link{henon_map}}, \code{\link{lorenz_system}},
    \code{\link{delay_embed}}, \code{\link{log_radii}}, \code{\link{find_neighbours}};
  \item choosing the embedding: \code{\link{mutual_information}},
    \code{\link{autocorrelation}}, \code{\link{false_nearest_neighbours}},
    \code{\link{cao_embedding}}, \code{\link{suggest_embedding}};
  \item dimensions and entropy: \code{\link{correlation_sums}},
    \code{\link{phase_space_correlation_sums}}, \code{\link{generalized_correlation_sums}},
    \code{\link{phase_space_generalized_correlation_sums}},
    \code{\link{information_dimension}}, \code{\link{correlation_entropy}},
    \code{\link{estimate}};
  \item Lyapunov exponent, noise reduction, sections: \code{\link{lyapunov_divergence}},
    \code{\link{lyapunov_spectrum}}, \code{\link{noise_reduction}}, \code{\link{poincare_section}},
    \code{\link{space_time_separation}};
  \item recurrence: \code{\link{recurrence_plot}}, \code{\link{recurrence_histograms}},
    \code{\link{recurrence_measures}}, \code{\link{diagonal_profile}},
    \code{\link{recurrence_image}};
  \item tests against linear stochastic processes: \code{\link{surrogates}},
    \code{\link{surrogate_test}}, \code{\link{time_asymmetry}};
  \item complexity and prediction: \code{\link{sample_entropy}},
    \code{\link{approximate_entropy}}, \code{\link{multiscale_entropy}},
    \code{\link{permutation_entropy}}, \code{\link{nonlinear_prediction}},
    \code{\link{simplex_projection}}, \code{\link{smap}}, \code{\link{prediction_error}};
  \item coupling between two series: \code{\link{cross_map}},
    \code{\link{transfer_entropy}};
  \item long records and many runs: \code{\link{sliding_windows}},
    \code{\link{windowed_recurrence}}, \code{\link{windowed_dimension}},
    \code{\link{analyse_series}}, \code{\link{analyse_grid}}.
}
}
\examples{
x <- henon_map(3000)[, "x"]
cs <- correlation_sums(x, dimensions = 1:4, theiler_window = 5)
coef(cs)
confint(cs)
}
\keyword{package}
