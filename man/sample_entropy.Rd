\name{sample_entropy}
\alias{sample_entropy}
\alias{approximate_entropy}
\alias{multiscale_entropy}
\alias{print.chaosbox_complexity}
\alias{summary.chaosbox_complexity}
\alias{print.summary.chaosbox_complexity}
\alias{coef.chaosbox_complexity}
\alias{as.data.frame.chaosbox_complexity}
\alias{plot.chaosbox_complexity}
\title{Sample entropy, approximate entropy and multiscale entropy}
\description{
Regularity statistics of a series from the matches of its templates, the
delay vectors \eqn{u_i = (x_i, x_{i+\tau}, \dots, x_{i+(m-1)\tau})}. Two
templates match when every coordinate differs by at most \eqn{r} (the maximum
norm, ties at the radius included). The matches are counted exactly, equal to
a count over all pairs, by a box-assisted search that never compares all pairs,
on several threads.
}
\usage{
sample_entropy(x, dimensions = 2, delay = NULL, radius = NULL, radius_sd =
  0.2, theiler_window = 1, threads = getOption("chaosbox.threads", 2L),
  dimension)

approximate_entropy(x, dimensions = 2, delay = NULL, radius = NULL, radius_sd
  = 0.2, theiler_window = 0, threads = getOption("chaosbox.threads", 2L),
  dimension)

multiscale_entropy(x, scales = 1:10, dimension = 2, delay = NULL, radius =
  NULL, radius_sd = 0.15, theiler_window = 1, threads =
  getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_complexity}(x, digits = 4, ...)
\method{summary}{chaosbox_complexity}(object, ...)
\method{coef}{chaosbox_complexity}(object, ...)
\method{as.data.frame}{chaosbox_complexity}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_complexity}(x, which = "entropy", ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) without missing values, or a
    \code{\link{delay_embed}} result (its dimension and delay are used, and its
    series is rebuilt from the matrix). A matrix that is not the delay embedding
    of one series is refused: the measures need templates of length \eqn{m + 1}.
    For the methods, a result.}
  \item{dimensions}{template lengths \eqn{m} to sweep: one or more whole numbers;
    not allowed with an embedding.}
  \item{dimension}{for \code{multiscale_entropy}, the one template length \eqn{m};
    for the others, the old name of \code{dimensions}: still accepted for this release, with a deprecation warning.}
  \item{delay}{delay \eqn{\tau} in samples between template coordinates; by default
    that of a \code{\link{suggest_embedding}} or \code{\link{delay_embed}} result, else 1.}
  \item{radius}{the tolerance \eqn{r}, absolute, in the units of the series;
    \code{NULL} to use \code{radius_sd} times \code{sd(x)}.}
  \item{radius_sd}{the tolerance as a fraction of the standard deviation
    (\code{sd(x)}, denominator \eqn{N - 1}), used when \code{radius} is
    \code{NULL}: \code{radius_sd = 0.2} is the same as
    \code{radius = 0.2 * sd(x)}. For \code{multiscale_entropy} the standard
    deviation of the original series is used at every scale, as by Costa et
    al.}
  \item{theiler_window}{a pair of templates \eqn{i, j} is used only when
    \eqn{|i - j| \ge w}. The default 1 of sample entropy excludes exactly the
    self-matches (the published definition); approximate entropy's default 0
    includes them, as Pincus does.}
  \item{scales}{coarse-graining scale factors, distinct whole numbers.}
  \item{threads}{number of threads the counting may use; the counts are
    integers, so the result is identical for every value.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{which}{the panel: \code{"entropy"}, the entropy against the dimension or
    the scale.}
  \item{...}{further graphical arguments for \code{plot}; ignored elsewhere.}
}
\details{
\strong{Sample entropy} (Richman and Moorman 2000): of the templates
\eqn{i = 1, \dots, N - m\tau} (the same templates at both lengths), \eqn{B} is
the number of pairs \eqn{i < j} that match at length \eqn{m} and \eqn{A} the
number that match at length \eqn{m + 1}; self-matches are excluded.
\eqn{SampEn = -\log(A / B)} in nats. When \eqn{A = 0} the value would be
infinite and when \eqn{B = 0} undefined: both are returned as \code{NA} with
a note, never as \code{Inf}.

\strong{Approximate entropy} (Pincus 1991): \eqn{C_i^m} is the share of the
\eqn{N - (m-1)\tau} templates of length \eqn{m} that match template \eqn{i},
including \eqn{i} itself; \eqn{\Phi^m} the mean of \eqn{\log C_i^m};
\eqn{ApEn = \Phi^m - \Phi^{m+1}}, with \eqn{N - m\tau} templates of length
\eqn{m + 1}. Because of the self-matches it is biased towards regularity for
short series; sample entropy avoids that bias. With \code{theiler_window >= 1}
a template without any match makes \eqn{\log 0} appear, and the value is
\code{NA} with a note.

\strong{Multiscale entropy} (Costa, Goldberger and Peng 2002): sample entropy
of the coarse-grained series, the means of consecutive non-overlapping
windows of \code{scale} samples, with the tolerance fixed at that of the
original series (default \eqn{0.15} standard deviations, as in the paper). The
sum over the scales is reported as the complexity index (Costa et al. 2005).
White noise gives values falling with the scale, \eqn{1/f} noise about
constant values.

A constant series has no defined value for any of the three (the tolerance as
a fraction of a zero standard deviation is meaningless, and every template
matches): the result is \code{NA} with a note. Entropies are per sample
(dimensionless, in nats); they carry no time unit.

The tests check the counts against an all-pairs count on integer data (ties at
the radius), on negative values and on the \enc{Hénon}{Henon} map, and sample
entropy of Gaussian white noise against its exact value
\eqn{-\log P(|X - Y| \le r) = 2.19} for \eqn{r = 0.2} (Richman and Moorman
2000), within 0.05 at \eqn{N = 4000}.
}
\value{
An object of class \code{chaosbox_complexity} (and \code{chaosbox_sample_entropy},
\code{chaosbox_approximate_entropy} or \code{chaosbox_multiscale_entropy}): a
list with \code{estimate} (the entropies, named by dimension or scale),
\code{table} (a data frame: the dimension or scale, \code{entropy}, and for
sample and multiscale entropy the number of templates and the pair counts
\code{pairs_m} (\eqn{B}) and \code{pairs_m1} (\eqn{A}), for approximate entropy
\code{phi_m} and \code{phi_m1}, for multiscale entropy \code{length} (of the
coarse-grained series) and, when the series has a sampling step,
\code{time_scale} (the window in time units), and a \code{note} per row), \code{verdict}
(\code{"ok"}, \code{"partly undefined"} or \code{"undefined"}), \code{note}
(the reasons for any \code{NA}), \code{radius}, \code{radius_sd},
\code{delay}, \code{theiler_window}, \code{length} and for multiscale entropy
\code{dimension} and \code{complexity_index}. \code{coef} returns
\code{estimate}; \code{as.data.frame} the table with a \code{measure} column.
}
\references{
Richman, J. S. and Moorman, J. R. (2000). Physiological time-series analysis
using approximate entropy and sample entropy. \emph{American Journal of
Physiology -- Heart and Circulatory Physiology} 278, H2039--H2049.

Pincus, S. M. (1991). Approximate entropy as a measure of system complexity.
\emph{Proceedings of the National Academy of Sciences USA} 88, 2297--2301.

Costa, M., Goldberger, A. L. and Peng, C.-K. (2002). Multiscale entropy
analysis of complex physiologic time series. \emph{Physical Review Letters}
89, 068102.

Costa, M., Goldberger, A. L. and Peng, C.-K. (2005). Multiscale entropy
analysis of biological signals. \emph{Physical Review E} 71, 021906.
}
\seealso{\code{\link{permutation_entropy}}, \code{\link{correlation_entropy}}}
\examples{
x <- henon_map(2000)[, "x"]
se <- sample_entropy(x, dimension = 1:3)
se
sample_entropy(x, radius = 0.2 * sd(x))  # the same tolerance given absolutely
approximate_entropy(x)
mse <- multiscale_entropy(rnorm(2000), scales = 1:5)
summary(mse)
plot(mse)
}
