\name{cross_map}
\alias{cross_map}
\alias{print.chaosbox_cross_map}
\alias{summary.chaosbox_cross_map}
\alias{print.summary.chaosbox_cross_map}
\alias{coef.chaosbox_cross_map}
\alias{confint.chaosbox_cross_map}
\alias{as.data.frame.chaosbox_cross_map}
\alias{plot.chaosbox_cross_map}
\title{Convergent cross mapping: which of two series drives the other}
\description{
Convergent cross mapping (Sugihara et al. 2012) of two series recorded at the
same times, in both directions: each series is estimated from the shadow
manifold (the delay vectors) of the other, with libraries of manifold points of
growing size. When \eqn{x} drives \eqn{y}, \eqn{y}'s manifold carries
information about \eqn{x}, so \eqn{x} is estimated well from it and the skill
rises with the library size (convergence). Significance against surrogates of
the putative driver that keep its own structure.
}
\usage{
cross_map(x, y, library_sizes = NULL, dimension = 2, delay = NULL, tp = 0,
          method = c("simplex", "smap"), neighbours = NULL, theta = 1,
          libraries = c("random", "sequential"), n_libraries = 100,
          theiler_window = NULL, n_surrogates = 99,
          surrogate_method = c("iaaft", "aaft", "phase", "shuffle", "seasonal", "twin"),
          period = NULL, seed = NULL, threads = getOption("chaosbox.threads", 2L))

\method{print}{chaosbox_cross_map}(x, digits = 3, ...)
\method{summary}{chaosbox_cross_map}(object, ...)
\method{coef}{chaosbox_cross_map}(object, ...)
\method{confint}{chaosbox_cross_map}(object, parm, level = 0.95, ...)
\method{as.data.frame}{chaosbox_cross_map}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_cross_map}(x, which = "skill", ...)
}
\arguments{
  \item{x, y}{two numeric series (vectors or \code{ts}) of the same length,
    sampled at the same times, without missing values. For the methods,
    \code{x} is a result.}
  \item{library_sizes}{library sizes, distinct whole numbers in increasing
    order, from enough vectors for an estimate up to the number of vectors
    with a target; by default 10 sizes from 10 to all vectors.}
  \item{dimension}{embedding dimension \eqn{E} of both manifolds.}
  \item{delay}{embedding delay \eqn{\tau} in samples; \code{NULL} (the default) is 1.}
  \item{tp}{the value estimated from the vector at time \eqn{t} is the other
    series at \eqn{t + tp}; negative values look back (lagged cross maps,
    Ye et al. 2015).}
  \item{method}{\code{"simplex"}: the \code{neighbours} nearest library
    vectors (Euclidean), weights \eqn{e^{-d/d_1}} with \eqn{d_1} the nearest
    distance; \code{"smap"}: a linear fit over the whole library with
    equations weighted by \eqn{e^{-\theta d/\bar d}}.}
  \item{neighbours}{simplex neighbours, by default \eqn{E + 1}.}
  \item{theta}{S-map localisation \eqn{\theta \ge 0}.}
  \item{libraries}{\code{"random"}: \code{n_libraries} libraries of each size,
    distinct vectors drawn at random (from \code{seed}); \code{"sequential"}:
    one library of each size, the first vectors in time.}
  \item{n_libraries}{random libraries per size.}
  \item{theiler_window}{library vectors closer in time than \eqn{w} to the
    vector estimated are left out (and always the vector itself); by default
    the larger of the first lags at which the autocorrelations of \code{x}
    and \code{y} fall below \eqn{1/e}.}
  \item{n_surrogates}{surrogates of the driver for each direction (0: no test).}
  \item{surrogate_method}{\code{"iaaft"}, \code{"aaft"}, \code{"phase"},
    \code{"shuffle"} (see \code{\link{surrogates}}) or \code{"seasonal"}: the
    mean cycle of length \code{period} plus the anomalies from it in random
    order (Deyle et al. 2016), for records with a seasonal cycle; or
    \code{"twin"}: twin surrogates (Thiel et al. 2006) of the delay vectors of
    this \code{dimension} and \code{delay}, which keep the local dynamics (a
    periodic record its cycle): vectors with the same neighbourhood in the
    recurrence plot (maximum norm, about 5 \% of the pairs recurring) are
    twins, and a surrogate steps to the successor of a randomly chosen twin
    of its current vector. Twin surrogates loop in R over every sample of every
    surrogate and keep the recurrence plot's lists: for records up to some
    \eqn{10^4} samples.}
  \item{period}{the cycle's length in samples, for seasonal surrogates only.}
  \item{seed}{\code{NULL} (draw from the session's generator) or a whole number:
    the random libraries and the surrogates all derive from it.}
  \item{threads}{number of native threads; results are identical for every
    value.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{parm}{directions (\code{"x_to_y"}, \code{"y_to_x"}) for \code{confint}.}
  \item{level}{the share of libraries the interval covers.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{which}{the panel of \code{plot}: \code{"skill"}.}
  \item{...}{further graphical arguments for \code{plot}; ignored elsewhere.}
}
\details{
Both manifolds are made at the same times \eqn{t}, from
\eqn{\max((E-1)\tau + 1, 1 - tp)} to \eqn{\min(N, N - tp)}, of the vectors
\eqn{(s_t, s_{t-\tau}, \ldots, s_{t-(E-1)\tau})}. Direction \code{"x_to_y"}
(\eqn{y} cross-maps \eqn{x}, evidence that \eqn{x} drives \eqn{y}) estimates
\eqn{x_{t+tp}} from \eqn{y}'s vector at \eqn{t}; \code{"y_to_x"} the reverse.
Every vector is estimated from each library (the library's vectors within
the Theiler window left out), and the skill of the library is Pearson's
correlation \eqn{\rho} of the estimates with the values over all vectors; the
mean absolute and root-mean-square errors are kept too. Both directions use
the same libraries. Neighbours come from an exact k-d tree search of each
library (ties in distance to the earlier vector), so they are those of a
brute-force search. Random libraries are drawn natively from one integer seed
each (a partial Fisher-Yates shuffle driven by SplitMix64), the seeds drawn in
R from \code{seed}.

\strong{Convergence}: with random libraries, \eqn{p_{conv}} is
\eqn{(1 + \#\{\text{libraries of the smallest size with } \rho \ge \bar\rho_{L_{max}}\})/(n + 1)};
with sequential libraries, the one-sided p-value of Kendall's rank correlation
of \eqn{\rho} with the library size. \strong{Significance}: each surrogate of
the driver (of \eqn{x} for \code{"x_to_y"}) is cross-mapped from the same
libraries; \eqn{p_{sur} = (1 + \#\{\bar\rho^*_{L_{max}} \ge \bar\rho_{L_{max}}\})/(n + 1)}.
A direction is \code{"converging"} when its skill rises, \eqn{p_{conv} \le 0.05}
and (with surrogates) \eqn{p_{sur} \le 0.05}. The stronger coupling (printed)
is the direction that converges when the other does not or, when both do, the
one with the higher skill at the largest library if the gap exceeds twice the
larger standard deviation of \eqn{\rho} over the libraries of the middle
size; otherwise "no clear difference". Two series forced by a common driver
(or in generalised synchrony) converge both ways: cross mapping cannot tell
that from mutual coupling (Sugihara et al. 2012).

Simplex weights follow Sugihara et al. (2012) exactly (no floor; when the
nearest distance is 0 the vectors at distance 0 share the weight), so at the
full library (where every random library is the same) \eqn{\rho} equals rEDM's
\code{CCM} to rounding (measured: \eqn{10^{-15}}; bench/bench_coupling.R).
Note that the package's \code{\link{simplex_projection}} floors weights at
\eqn{10^{-6}}. rEDM's \code{CCM} reports "x:y" for \eqn{y} estimated from
\eqn{x}'s manifold, which is \code{"y_to_x"} here.

Cost: simplex, \eqn{O(L \log L + N \log L)} per library of size \eqn{L} for
\eqn{N} vectors; S-map \eqn{O(N L E^2)} per library. Surrogates repeat the
sweep for each one, through \code{future.apply} (the user's \code{plan()}).
}
\value{
An object of class \code{"chaosbox_cross_map"}: \code{table} (per direction and
library size: mean \eqn{\rho}, its standard deviation and 2.5-97.5 \% range over
libraries, MAE, RMSE), \code{libraries} (every library's skill),
\code{estimate} (mean \eqn{\rho} at the largest size, per direction; also
\code{coef()}), \code{convergence} (the verdicts and p-values), \code{null}
(per direction, surrogates x library sizes of mean \eqn{\rho}) and the
settings. \code{as.data.frame()} adds the surrogates' 2.5 \%, median and
97.5 \% skill per size; \code{plot()} draws skill against library size with
the surrogate band. No \code{tidy()} method yet.
}
\references{
Sugihara, G., May, R., Ye, H., Hsieh, C., Deyle, E., Fogarty, M. and Munch, S.
(2012) Detecting causality in complex ecosystems. \emph{Science} 338, 496--500.

Ye, H., Deyle, E. R., Gilarranz, L. J. and Sugihara, G. (2015) Distinguishing
time-delayed causal interactions using convergent cross mapping.
\emph{Scientific Reports} 5, 14750.

Thiel, M., Romano, M. C., Kurths, J., Rolfs, M. and Kliem, R. (2006) Twin
surrogates to test for complex synchronisation. \emph{Europhysics Letters}
75, 535--541.

Deyle, E. R., Maher, M. C., Hernandez, R. D., Basu, S. and Sugihara, G. (2016)
Global environmental drivers of influenza. \emph{PNAS} 113, 13081--13086.
}
\seealso{\code{\link{transfer_entropy}}, \code{\link{simplex_projection}},
\code{\link{surrogates}}}
\examples{
# Coupled logistic maps (Sugihara et al. 2012, Fig. 3): x drives y (0.1) more
# strongly than y drives x (0.02).
n <- 400
x <- y <- numeric(n)
x[1] <- 0.4
y[1] <- 0.2
for (t in 1:(n - 1)) {
  x[t + 1] <- x[t] * (3.8 - 3.8 * x[t] - 0.02 * y[t])
  y[t + 1] <- y[t] * (3.5 - 3.5 * y[t] - 0.1 * x[t])
}
r <- cross_map(x, y, library_sizes = c(10, 50, 100, 200, 399), n_libraries = 20,
               n_surrogates = 19, seed = 1, threads = 1)
r
plot(r)
}
