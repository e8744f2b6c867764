\name{lyapunov_divergence}
\alias{lyapunov_divergence}
\title{Divergence of neighbouring trajectories and the maximal Lyapunov exponent}
\description{
For reference vectors with enough neighbours closer than \code{radius}, the
ratio of the separation after \eqn{k} steps to the initial separation is averaged
over the neighbours, its natural logarithm taken, and the logarithms averaged
over the references. The maximal Lyapunov exponent is the slope of the early,
linear part of this curve.
}
\usage{
lyapunov_divergence(x, dimension = NULL, delay = NULL, radius = NULL, time_steps = 20,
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
  \item{radius}{neighbourhood radius; by default a hundredth of the data's span.}
  \item{time_steps}{number of steps each pair is followed, at most \eqn{N - 2}.}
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
\value{
An object of class \code{chaosbox_divergence}: a list with \code{steps} (0 to
\code{time_steps}), \code{divergence}, the parameters and \code{estimate}, the
slope over the linear part of the curve, after the initial alignment transient
and before saturation, in nats per time unit when the sampling step is known
(\code{dt}: the \code{deltat} of a \code{ts}, as \code{lorenz_system()} returns,
or a \code{dt} attribute) and per step otherwise; \code{estimate$unit} says
which. For the methods see \code{\link{chaosbox-methods}}. The curve is all zero when no reference vector had
enough neighbours.
}
\references{
Kantz, H. (1994). A robust method to estimate the maximal Lyapunov exponent of a
time series. \emph{Physics Letters A} 185, 77--87.

Rosenstein, M. T., Collins, J. J. and De Luca, C. J. (1993). A practical method
for calculating largest Lyapunov exponents from small data sets.
\emph{Physica D} 65, 117--134.
}
\seealso{\code{\link{estimate}}}
\examples{
x <- henon_map(5000)[, "x"]
d <- lyapunov_divergence(x, dimension = 2, radius = 0.01, time_steps = 15,
                         theiler_window = 5)
d
plot(d)
}
