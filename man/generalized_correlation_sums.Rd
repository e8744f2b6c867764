\name{generalized_correlation_sums}
\alias{generalized_correlation_sums}
\alias{phase_space_generalized_correlation_sums}
\title{Generalized correlation sums and dimensions of order q}
\description{
The order-\eqn{q} correlation sum
\eqn{C_q(r) = \frac{1}{M} \sum_i [n_i(r) / (M - 1)]^{q - 1}}, where \eqn{n_i(r)} is the
number of partners of reference vector \eqn{i} closer than \eqn{r}, for a range of
embedding dimensions of a series or for one phase space. The generalized
dimension \eqn{D_q} is the slope of \eqn{\log C_q} against \eqn{\log r}, divided by \eqn{q - 1}.
}
\usage{
generalized_correlation_sums(x, order = 2, dimensions = NULL, delay = NULL, radii = NULL,
                             theiler_window = NULL, boxes = NULL,
                             threads = getOption("chaosbox.threads", 2L))
phase_space_generalized_correlation_sums(x, order = 2, radii = NULL,
                                         theiler_window = NULL, boxes = NULL,
                                         dimension = NULL, delay = NULL,
                                         threads = getOption("chaosbox.threads", 2L))
}
\arguments{
\item{dimension}{for the phase-space form given a series: the
  embedding dimension; \code{NULL} for a phase space.}
  \item{x}{a numeric series, or for the phase-space form a phase-space matrix.}
  \item{order}{the order \eqn{q}, a whole number between -1000 and 1000 other than 1
    (order 1 is the information dimension: see \code{\link{information_dimension}}).}
  \item{dimensions, delay, radii, boxes, threads}{as for \code{\link{correlation_sums}}.}
  \item{theiler_window}{\eqn{w}: a partner on either side counts when
    \eqn{|i - j| \ge w} (and \eqn{j \ne i}); the reference vectors are those at
    least \eqn{w' = \max(w - 1, 0)} steps from either end, \eqn{M = n - 2w'} of them.}
}
\details{
For \eqn{q = 2} the sums are the pair counts divided by \eqn{M (M - 1)}; every
reference vector has \eqn{M - 1} partners, so \eqn{C_q(r) = 1} above the span of
the data. Every power of a nonzero count must be finite: a partner count \eqn{n \le M - 1} enters
as \eqn{n^{q - 1}} and the sum is divided by the normaliser \eqn{M (M - 1)^{q - 1}},
so every intermediate stays finite and nonzero only while \eqn{M (M - 1)^{|q - 1|}}
is at most the largest double (\code{.Machine$double.xmax}), that is for
\eqn{|q - 1| \le \lfloor (\ln} \code{.Machine$double.xmax} \eqn{- \ln M) / \ln (M - 1) \rfloor}.
An order outside that range for this \eqn{M} is refused with the allowed range (for
\eqn{M \le 2} every order from -1000 to 1000 other than 1 is allowed). The
estimate applies the saturation rule of \code{\link{estimate}} (the one rule for
\eqn{D_2}, \eqn{D_q}, \eqn{D_1} and \eqn{K_2}), with its verdict, note, the
Eckmann--Ruelle bound and the handling of the data's resolution and ties. For
\eqn{q < 1} a reference vector without partners at a radius makes that sum
infinite; such radii are left out of the estimate.
}
\value{
An object of class \code{chaosbox_generalized_sums} (inheriting from
\code{chaosbox_correlation_sums}, with the same \code{print} and \code{plot}
methods), holding also \code{order}; its \code{estimate} is \eqn{D_q}.
}
\references{
Grassberger, P. (1983). Generalized dimensions of strange attractors.
\emph{Physics Letters A} 97, 227--230.

Pawelzik, K. and Schuster, H. G. (1987). Generalized dimensions and entropies from
a measured time series. \emph{Physical Review A} 35, 481--484.
}
\seealso{\code{\link{correlation_sums}}, \code{\link{estimate}}}
\examples{
x <- henon_map(4000)[, "x"]
d <- sapply(2:4, function(q)
  generalized_correlation_sums(x, order = q, dimensions = 2:3, theiler_window = 5)$estimate$value)
d
}
