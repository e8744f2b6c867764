\name{delay_embed}
\alias{delay_embed}
\title{Delay embedding of a time series}
\description{
Builds the delay vectors \eqn{(x_i, x_{i+\tau}, \ldots, x_{i+(m-1)\tau})} of a
series, one row per vector in time order.
}
\usage{
delay_embed(x, dimension = 2, delay = 1)
}
\arguments{
  \item{x}{a numeric vector (or \code{ts}) of finite values.}
  \item{dimension}{embedding dimension \eqn{m \ge 1}.}
  \item{delay}{delay \eqn{\tau \ge 1} in samples.}
}
\value{
A numeric matrix of \code{length(x) - (dimension - 1) * delay} rows and
\code{dimension} columns, of class \code{c("chaosbox_embedding", "matrix",
"array")}, with attributes \code{"delay"} and \code{"dt"} (the sampling step:
the \code{deltat} of a \code{ts}, or the \code{dt} attribute of \code{x}, else
\code{NULL}). Every analysis function accepts it as a phase space that carries
its delay. An error is raised when
the series is too short for the dimension and delay.
}
\references{
Takens, F. (1981). Detecting strange attractors in turbulence.
\emph{Lecture Notes in Mathematics} 898, 366--381.
}
\examples{
delay_embed(1:10, dimension = 3, delay = 2)
}
