\name{log_radii}
\alias{log_radii}
\title{Log-spaced radii from the spread of the data}
\description{
A decreasing list of radii, evenly spaced on a logarithmic scale between two
fractions of the data's span (the largest coordinate range, an upper bound of
every max-norm distance). The default radii of the correlation sums.
}
\usage{
log_radii(x, count = 20, largest = 0.2, smallest = 0.002)
}
\arguments{
  \item{x}{a series or a phase-space matrix.}
  \item{count}{number of radii.}
  \item{largest, smallest}{the first and last radius as fractions of the span.}
}
\value{A numeric vector of \code{count} radii, largest first.}
\examples{
log_radii(henon_map(1000)[, "x"], count = 8)
}
