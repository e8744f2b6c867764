\name{noise_reduction}
\alias{noise_reduction}
\title{Locally averaging nonlinear noise reduction}
\description{
One or more passes of simple nonlinear noise reduction: the middle coordinate
of every delay vector (delay 1, dimension \eqn{m}, coordinate \eqn{\lfloor m/2 \rfloor})
is replaced by its mean over the vector and all vectors closer than
\code{radius} in the maximum norm.
}
\usage{
noise_reduction(x, dimension = 3, radius = NULL, passes = 1, boxes = NULL,
                threads = getOption("chaosbox.threads", 2L))
}
\arguments{
  \item{x}{a numeric series of finite values.}
  \item{dimension}{embedding dimension \eqn{m \ge 1} (delay 1).}
  \item{radius}{neighbourhood radius; by default a twentieth of the data's span.
    A few times the noise amplitude is usual.}
  \item{passes}{number of passes, each on the series corrected by the one before.}
  \item{boxes}{boxes per side of the search grid.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
}
\details{
A vector without neighbours keeps its sample. The first \eqn{\lfloor m/2 \rfloor}
samples and the last \eqn{m - 1 - \lfloor m/2 \rfloor} are never changed. The
averages use the coordinates of the uncorrected embedding of each pass, so the
result does not depend on the order of the vectors.
}
\value{The corrected series, a numeric vector of the same length with the attributes of \code{x} (a \code{ts} keeps its time axis, a vector its names and \code{dt}); \code{x} itself is not changed.}
\references{
Schreiber, T. (1993). Extremely simple nonlinear noise-reduction method.
\emph{Physical Review E} 47, 2401--2404.
}
\examples{
clean <- henon_map(3000)[, "x"]
noisy <- clean + rnorm(3000, sd = 0.02)
cleaned <- noise_reduction(noisy, dimension = 3, radius = 0.05)
c(before = sd(noisy - clean), after = sd(cleaned - clean))
}
