\name{henon_map}
\alias{henon_map}
\title{Iterates of the Henon map}
\description{
Iterates the Henon map \eqn{x_{t+1} = 1 - a x_t^2 + y_t}, \eqn{y_{t+1} = b x_t}
after dropping a transient, for examples and tests that need no data file.
}
\usage{
henon_map(n, a = 1.4, b = 0.3, start = c(0, 0), transient = 1000)
}
\arguments{
  \item{n}{number of iterates returned, a whole number \eqn{\ge 1}.}
  \item{a, b}{parameters of the map; the defaults give the classical chaotic attractor.}
  \item{start}{initial point \code{c(x, y)}.}
  \item{transient}{number of iterates dropped before the first one returned.}
}
\value{
A numeric matrix of \code{n} rows with columns \code{x} and \code{y}. An error is
raised when the orbit escapes to infinity.
}
\references{
Henon, M. (1976). A two-dimensional mapping with a strange attractor.
\emph{Communications in Mathematical Physics} 50, 69--77.
}
\seealso{\code{\link{lorenz_system}}}
\examples{
h <- henon_map(2000)
plot(h, pch = ".")
}
