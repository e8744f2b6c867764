\name{permutation_entropy}
\alias{permutation_entropy}
\title{Permutation entropy}
\description{
The Shannon entropy of the ordinal patterns of a series (Bandt and Pompe
2002): each delay vector \eqn{(x_i, x_{i+\tau}, \dots, x_{i+(m-1)\tau})} is
replaced by the order of its values, one of \eqn{m!} patterns, and the entropy
of the pattern frequencies is taken, by default divided by its largest value
\eqn{\log m!}.
}
\usage{
permutation_entropy(x, dimensions = 3, delay = NULL, normalise = TRUE,
  threads = getOption("chaosbox.threads", 2L), dimension)
}
\arguments{
  \item{x}{a numeric series without missing values, or a \code{\link{delay_embed}}
    result (its dimension and delay are used).}
  \item{dimensions}{pattern lengths \eqn{m} to sweep, one or more whole numbers from 2 to 9.}
  \item{dimension}{the old name of \code{dimensions}: still accepted for this release, with a deprecation warning.}
  \item{delay}{delay \eqn{\tau} in samples; by default that of a
    \code{\link{suggest_embedding}} or \code{\link{delay_embed}} result, else 1.}
  \item{normalise}{\code{TRUE} to divide by \eqn{\log m!} (values in [0, 1]),
    \code{FALSE} for nats.}
  \item{threads}{number of threads the counting may use; the result is
    identical for every value.}
}
\details{
Ties: of two equal values in a vector, the earlier one ranks lower (ordered by
occurrence, as \code{order()} does), so a run of equal values counts as
ascending. For coarsely quantised data ties are frequent and this convention
lowers the entropy; the share of vectors holding a tie is reported
(\code{tied_share}) with a note when it exceeds 5\%. With fewer than
\eqn{5 \cdot m!} vectors the pattern frequencies are poorly estimated and the
entropy is biased low; a note says so.

White noise gives a normalised value near 1 (above 0.99 for \eqn{m = 4} and
\eqn{N = 4000} in the tests) and a monotone series 0.
}
\value{
An object of class \code{chaosbox_complexity} and
\code{chaosbox_permutation_entropy}, with the methods of
\code{\link{sample_entropy}}: \code{estimate}, \code{table} (dimension,
\code{entropy}, \code{vectors}, \code{patterns_seen}, \code{patterns}
(\eqn{m!}), \code{tied_share}, \code{note}), \code{counts} (the pattern counts
per dimension, by Lehmer code: 0 is the ascending order), \code{verdict},
\code{note}, \code{delay}, \code{normalise} and \code{length}.
}
\references{
Bandt, C. and Pompe, B. (2002). Permutation entropy: a natural complexity
measure for time series. \emph{Physical Review Letters} 88, 174102.
}
\seealso{\code{\link{sample_entropy}}}
\examples{
x <- henon_map(2000)[, "x"]
pe <- permutation_entropy(x, dimension = 3:6)
pe
permutation_entropy(rnorm(2000), 4)
}
