\name{noise_reduction}
\alias{noise_reduction}
\alias{print.chaosbox_noise_reduction}
\alias{summary.chaosbox_noise_reduction}
\alias{print.summary.chaosbox_noise_reduction}
\alias{coef.chaosbox_noise_reduction}
\alias{as.data.frame.chaosbox_noise_reduction}
\alias{plot.chaosbox_noise_reduction}
\title{Nonlinear noise reduction: local averages and local projections}
\description{
Noise reduction in delay space (delay 1, dimension \eqn{m}). The default
method, \code{"average"}, replaces the middle coordinate of every delay vector
(coordinate \eqn{\lfloor m/2 \rfloor}) by its mean over the vector and all
vectors closer than \code{radius} in the maximum norm (Schreiber 1993).
Method \code{"projective"} is local projective noise reduction (Grassberger,
Hegger, Kantz, Schaffrath and Schreiber 1993): every delay vector is moved onto
the \code{manifold_dimension}-dimensional plane that best fits its
neighbourhood.
}
\usage{
noise_reduction(x, dimension = NULL, radius = NULL, passes = 1, boxes = NULL,
                threads = getOption("chaosbox.threads", 2L),
                method = c("average", "projective"), manifold_dimension = 2,
                neighbours = 30, weighting = c("standard", "euclidean"))

\method{print}{chaosbox_noise_reduction}(x, digits = 4, ...)
\method{summary}{chaosbox_noise_reduction}(object, ...)
\method{coef}{chaosbox_noise_reduction}(object, ...)
\method{as.data.frame}{chaosbox_noise_reduction}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_noise_reduction}(x, which = c("series", "delay"), samples = 200, ...)
}
\arguments{
  \item{x}{a numeric series of finite values. For the methods, a result of
    \code{method = "projective"}.}
  \item{dimension}{embedding dimension \eqn{m} (delay 1): by default 3 for
    \code{"average"} (\eqn{m \ge 1}) and 5 for \code{"projective"}
    (\eqn{2 \le m \le 64}).}
  \item{radius}{\code{"average"}: the neighbourhood radius, by default a
    twentieth of the data's span (a few times the noise amplitude is usual).
    \code{"projective"}: the smallest neighbourhood radius tried, by default a
    thousandth of the span.}
  \item{passes}{number of passes (iterations), each on the series corrected
    by the one before.}
  \item{boxes}{\code{"average"} only: boxes per side of the search grid.}
  \item{threads}{number of threads the computation may use, a whole number from 1
    to 1024; by default \code{getOption("chaosbox.threads", 2L)} (two, as CRAN's
    checks allow), and one inside the workers of a \code{future} plan unless that
    option is set in the calling session. The result is identical, bit for bit,
    for every value.}
  \item{method}{\code{"average"} or \code{"projective"}.}
  \item{manifold_dimension}{\code{"projective"}: the dimension \eqn{q} of the
    local manifold kept, \eqn{1 \le q < m}; the other \eqn{m - q} directions
    are taken as noise. About the attractor's dimension, rounded up: 1 or 2
    for maps such as Hénon's, 2 or 3 for flows such as Lorenz's.}
  \item{neighbours}{\code{"projective"}: the fewest neighbours \eqn{k} (besides
    the vector itself) a neighbourhood must hold.}
  \item{weighting}{\code{"projective"}: \code{"standard"} makes the
    corrections of the first and last coordinates of each vector negligible
    (see Details); \code{"euclidean"} treats every coordinate alike.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{which}{the panels of \code{plot}: \code{"series"} (noisy in grey and
    cleaned in black over the first \code{samples} samples) and \code{"delay"}
    (both as delay plots, \eqn{x_{t+1}} against \eqn{x_t}).}
  \item{samples}{samples shown in the \code{"series"} panel.}
  \item{...}{further graphical arguments for \code{plot}; ignored elsewhere.}
}
\details{
\strong{Local average.} A vector without neighbours keeps its sample. The
first \eqn{\lfloor m/2 \rfloor} samples and the last
\eqn{m - 1 - \lfloor m/2 \rfloor} are never changed. The averages use the
coordinates of the uncorrected embedding of each pass, so the result does not
depend on the order of the vectors.

\strong{Local projection} (Grassberger et al. 1993; Kantz and Schreiber 2004,
section 10.3.2). The neighbourhood \eqn{U_i} of delay vector \eqn{s_i} holds
every vector closer than \eqn{\epsilon} in the maximum norm, \eqn{\epsilon}
the smallest of \code{radius}\eqn{\cdot 2^{j/2}}, \eqn{j = 0, 1, \dots}, with
at least \code{neighbours} vectors besides \eqn{s_i} (every vector once
\eqn{\epsilon} exceeds the span). With \eqn{\xi} the centre of mass of
\eqn{U_i} (\eqn{s_i} included) and \eqn{C} its covariance matrix, the
eigenvectors \eqn{a} of \eqn{R C R} for the \eqn{m - q} smallest eigenvalues
give the correction
\deqn{\theta_i = R^{-1} \sum_a a a^T R (\xi - s_i),}
\eqn{R} diagonal. The standard weighting sets \eqn{R_{11} = R_{mm} = 1000} and
the other entries 1: the first and last coordinates of a delay vector are the
least constrained by the dynamics, and their corrections become negligible.
The curvature step then subtracts from every \eqn{\theta_i} the mean of
\eqn{\theta} over \eqn{U_i}: on a curved manifold the centre of mass lies
inside the curve, a bias the neighbours share and the noise does not. Each
sample appears in up to \eqn{m} delay vectors; its correction is the mean of
the corrections of its coordinate \eqn{c} in them, weighted by
\eqn{1/R_{cc}^2}. Every correction of a pass is computed from the series the
pass starts from (so the result does not depend on the order of the vectors
or on the threads), then all are applied.

How far the noise falls, measured here as the root-mean-square distance from
the clean series before over after, \eqn{m = 7}, \eqn{q = 2}, \eqn{k = 30},
\eqn{10^4} samples of the \eqn{x} coordinate: Hénon map with Gaussian noise of
5\% of its standard deviation, 3.0 after one pass and 4.6 after three; with
10\%, 2.4 and 4.6; Lorenz system (step 0.01) with 5\%, 1.8 and 3.0; with 10\%,
1.5 and 2.7. TISEAN's \code{ghkss} (the toolkit of Hegger, Kantz and Schreiber)
reaches the same factors within 3\% on the same data and settings. More
passes do not always help: on the Hénon series with 5\% noise six passes
reduce less than three, in both implementations. The factors depend on the
length through the size of the neighbourhoods: on the Hénon series with 5\%
noise one pass gives 2.6 for 5000 samples, 3.0 for \eqn{10^4} and 1.7 for
\eqn{10^5}, where 30 neighbours lie well within the noise (three passes: 4.0;
\code{ghkss}: 1.7 and 4.0). \code{neighbours} should grow with the series. On clean data the method is not the
identity: the curvature of the attractor leaves corrections of at most about
0.1\% of the span (root mean square; 0.11\% on the Hénon series above, as
with \code{ghkss}, 0.02\% on the Lorenz series), below the resolution of an
8-bit recording.

The time is spent in the neighbour searches and in one \eqn{m \times m}
eigenproblem (Jacobi rotations) per delay vector and pass. The search
examines the candidates of a grid over two coordinates; once the
neighbourhoods are smaller than the noise (long series, few neighbours) the
candidates per vector grow with \eqn{N}, and so the time grows faster than
\eqn{N}: on the Hénon series with 5\% noise (\eqn{m = 7}, \eqn{k = 30}),
one pass on one thread takes about 0.07 s for \eqn{10^4} samples, 1.2 s for
\eqn{10^5} and 80 s for \eqn{10^6} (14 s on 8 threads).
}
\value{
\code{"average"}: the corrected series, a numeric vector of the same length
with the attributes of \code{x} (a \code{ts} keeps its time axis, a vector its
names and \code{dt}); \code{x} itself is not changed.

\code{"projective"}: an object of class \code{chaosbox_noise_reduction}, a
list with \code{cleaned} (the corrected series, with the attributes of
\code{x}), \code{noisy} (\code{x} as given), \code{correction} (the
root-mean-square correction of each pass), \code{estimate} (the
root-mean-square difference of cleaned and noisy, also \code{coef()}),
\code{relative_correction} (that over the standard deviation of \code{x}),
the settings (\code{dimension}, \code{manifold_dimension}, \code{neighbours},
\code{radius}, \code{passes}, \code{weighting}), \code{verdict} and
\code{note}. \code{as.data.frame} gives \code{time}, \code{noisy},
\code{cleaned} and \code{correction}.
}
\references{
Schreiber, T. (1993). Extremely simple nonlinear noise-reduction method.
\emph{Physical Review E} 47, 2401--2404.

Grassberger, P., Hegger, R., Kantz, H., Schaffrath, C. and Schreiber, T.
(1993). On noise reduction methods for chaotic data. \emph{Chaos} 3, 127--141.

Kantz, H. and Schreiber, T. (2004). \emph{Nonlinear Time Series Analysis},
2nd edition. Cambridge University Press.
}
\examples{
clean <- henon_map(3000)[, "x"]
noisy <- clean + rnorm(3000, sd = 0.02)
cleaned <- noise_reduction(noisy, dimension = 3, radius = 0.05)
c(before = sd(noisy - clean), after = sd(cleaned - clean))

p <- noise_reduction(noisy, dimension = 7, method = "projective",
                     manifold_dimension = 2, passes = 2)
p
c(before = sd(noisy - clean), after = sd(p$cleaned - clean))
plot(p)
}
