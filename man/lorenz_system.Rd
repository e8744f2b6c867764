\name{lorenz_system}
\alias{lorenz_system}
\title{A trajectory of the Lorenz system}
\description{
Integrates the Lorenz equations \eqn{\dot x = \sigma (y - x)},
\eqn{\dot y = x (\rho - z) - y}, \eqn{\dot z = x y - \beta z} with the classical
fourth-order Runge-Kutta scheme and returns one sample per step after a transient.
}
\usage{
lorenz_system(n, dt = 0.01, sigma = 10, rho = 28, beta = 8/3,
              start = c(1, 1, 1), transient = 1000)
}
\arguments{
  \item{n}{number of samples returned.}
  \item{dt}{integration step and sampling interval, \eqn{> 0}.}
  \item{sigma, rho, beta}{parameters of the system; the defaults give the classical attractor.}
  \item{start}{initial point \code{c(x, y, z)}.}
  \item{transient}{number of steps dropped before the first sample returned.}
}
\value{
A multivariate time series (\code{ts}, a matrix of \code{n} rows with columns
\code{x}, \code{y}, \code{z}) with \code{deltat = dt} and an attribute
\code{"dt"}. A column such as \code{lorenz_system(n)[, "x"]} stays a \code{ts}, so
analyses of it know the sampling step (the Lyapunov exponent is then per time
unit).
}
\references{
Lorenz, E. N. (1963). Deterministic nonperiodic flow.
\emph{Journal of the Atmospheric Sciences} 20, 130--141.
}
\seealso{\code{\link{henon_map}}, \code{\link{poincare_section}}}
\examples{
lz <- lorenz_system(3000)
plot(lz[, "x"], lz[, "z"], type = "l")
}
