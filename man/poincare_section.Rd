\name{poincare_section}
\alias{poincare_section}
\title{Poincare section of a trajectory}
\description{
The crossings of a sampled trajectory through the hyperplane
\eqn{n \cdot (y - p) = 0}, with their points and times interpolated linearly
between the two samples on either side, split by direction.
}
\usage{
poincare_section(x, point, normal, dimension = NULL, delay = NULL)
}
\arguments{
\item{dimension, delay}{for a series \code{x}: embedding dimension and
  delay; \code{NULL} when \code{x} is a phase space.}
  \item{x}{the trajectory: a numeric matrix with one row per sample in time order
    (a vector is one coordinate); for the methods, a result.}
  \item{point}{a point \eqn{p} of the plane, one value per column of \code{x}.}
  \item{normal}{a normal vector \eqn{n} of the plane, not all zero; it need not have unit length.}
}
\details{
A crossing lies between two samples whose side values
\eqn{n \cdot (x - p)} have a product strictly below zero; a sample exactly on the
plane is no crossing. An up crossing goes along the normal, a down crossing
against it.
}
\value{
An object of class \code{chaosbox_poincare}: a list with \code{points} (one row per
crossing), \code{times} (fractional row positions of \code{x}, 1-based: 3.25 lies a
quarter of the way from row 3 to row 4), \code{direction} (a factor), and
\code{up} and \code{down}, each a list of \code{points} and \code{times}. \code{plot}
draws the first two coordinates of the crossings (or the one coordinate against
time), up and down crossings marked differently.
}
\examples{
lz <- lorenz_system(5000)
pc <- poincare_section(lz, point = c(0, 0, 27), normal = c(0, 0, 1))
pc
plot(pc)
}
