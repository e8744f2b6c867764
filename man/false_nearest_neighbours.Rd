\name{false_nearest_neighbours}
\alias{false_nearest_neighbours}
\alias{cao_embedding}
\alias{print.chaosbox_fnn}
\alias{summary.chaosbox_fnn}
\alias{as.data.frame.chaosbox_fnn}
\alias{plot.chaosbox_fnn}
\alias{print.chaosbox_cao}
\alias{summary.chaosbox_cao}
\alias{as.data.frame.chaosbox_cao}
\alias{plot.chaosbox_cao}
\alias{print.summary.chaosbox_dimension_choice}
\title{False nearest neighbours and Cao's method: choosing the embedding dimension}
\description{
Both methods embed a series in dimensions \eqn{m = 1, \dots, M}, find the exact
nearest neighbour of every delay vector in the maximum norm (pairs closer in
time than the Theiler window excluded) and ask what the next coordinate does to
that neighbour. \code{false_nearest_neighbours} counts the neighbours that fly
apart (Kennel, Brown and Abarbanel 1992); \code{cao_embedding} averages the
stretching (\eqn{E_1}) and the next coordinate's distance (\eqn{E_2}) as
proposed by Cao (1997).
}
\usage{
false_nearest_neighbours(x, dimensions = 1:10, delay = NULL, rtol = 10, atol = 2,
                         theiler_window = NULL, fnn_threshold = 0.01,
                         threads = getOption("chaosbox.threads", 2L), threshold)
cao_embedding(x, dimensions = 1:10, delay = NULL, theiler_window = NULL,
              cao_threshold = 0.9, threads = getOption("chaosbox.threads", 2L),
              threshold)

\method{print}{chaosbox_fnn}(x, digits = 3, ...)
\method{summary}{chaosbox_fnn}(object, ...)
\method{as.data.frame}{chaosbox_fnn}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_fnn}(x, which = "fraction", ...)
\method{print}{chaosbox_cao}(x, digits = 3, ...)
\method{summary}{chaosbox_cao}(object, ...)
\method{as.data.frame}{chaosbox_cao}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_cao}(x, which = "ratios", ...)
\method{print}{summary.chaosbox_dimension_choice}(x, digits = 4, ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) of finite values that is not
    constant, or a \code{\link{suggest_embedding}} result (its series and, unless
    \code{delay} is given, its delay); for the methods, a result.}
  \item{dimensions}{embedding dimensions, whole numbers in increasing order. Each
    dimension \eqn{m} also reads coordinate \eqn{m + 1} (Cao's method \eqn{m + 2}),
    so the series must give at least 3 delay vectors there.}
  \item{delay}{embedding delay in samples (see \code{\link{mutual_information}}).
    \code{NULL} (the default) takes the delay of a \code{\link{suggest_embedding}}
    result given as \code{x}, and 1 for a plain series, as the other functions
    of the package do.}
  \item{rtol}{criterion 1: a neighbour is false when the distance in the added
    coordinate exceeds \code{rtol} times the distance in dimension \eqn{m}.}
  \item{atol}{criterion 2: a neighbour is false when its distance in dimension
    \eqn{m + 1} exceeds \code{atol} times the standard deviation of the series.}
  \item{theiler_window}{pairs \eqn{(i, j)} are neighbours only when
    \eqn{|i - j| \ge w} (never \eqn{i = j}). By default the first lag at which the
    autocorrelation falls below \eqn{1/e} (at least 1).}
  \item{fnn_threshold}{the suggested dimension is the first with at most this
    fraction of false neighbours (the argument of the same name in
    \code{\link{suggest_embedding}}).}
  \item{cao_threshold}{the suggested dimension is the first with
    \eqn{E_1 \ge} \code{cao_threshold} (the argument of the same name in
    \code{\link{suggest_embedding}}).}
  \item{threshold}{deprecated: the old name of \code{fnn_threshold} and
    \code{cao_threshold}. It still works, with a warning, and goes in the next
    release; giving both names is an error.}
  \item{threads}{threads of the native neighbour search; results do not depend on it.}
  \item{digits}{digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{the panel to draw (these results have one); an error naming
    \code{which} for any other value.}
  \item{...}{graphical parameters for \code{plot}; unused by the other methods.}
}
\details{
Dimension \eqn{m} uses the \eqn{N - m\tau} vectors that also exist in dimension
\eqn{m + 1}. With \eqn{R_m(i)} the distance of vector \eqn{i} to its nearest
neighbour \eqn{j} and \eqn{\delta = |x_{i + m\tau} - x_{j + m\tau}|}, criterion 1 is
\eqn{\delta > r_{tol} R_m(i)} (a neighbour at distance 0 is false when
\eqn{\delta > 0}), criterion 2 is \eqn{\max(R_m, \delta) > a_{tol} \sigma_x}
(the distance in dimension \eqn{m+1} in the maximum norm). Fractions are reported
for each criterion and for either.

Cao: \eqn{E(m)} is the mean of \eqn{\max(R_m, \delta) / R_m} and \eqn{E^*(m)} the
mean of \eqn{\delta}; \eqn{E_1(m) = E(m+1) / E(m)} and
\eqn{E_2(m) = E^*(m+1) / E^*(m)}. \eqn{E_1} stops changing (near 1) from the
minimum embedding dimension on; \eqn{E_2} stays near 1 at every \eqn{m} for
stochastic data. The test for stochastic data: \eqn{|E_2(m) - 1| \le 0.05 + 3
\sigma(m)} and \eqn{E^*(m) \ge 0.01\, G} at every examined \eqn{m \ge 2},
with \eqn{G} Gini's mean difference of the series (the mean \eqn{|x_i - x_j|}
over all pairs; \eqn{E^*(m) / G} is \code{Estar_relative}) and \eqn{\sigma(m)} the standard
error of \eqn{E_2(m)} from those of the two means of \eqn{\delta}
(\code{E2_se}; the band is \code{E2_band}, the dimensions tested
\code{E2_tested}). \eqn{E_2(1)} is left out: for a linearly correlated process
the first coordinate predicts the second in part, so \eqn{E_2(1) < 1} for any
AR process with memory (down to 0.3 at delay 1). The 0.05 covers the
departures of AR(2) series at their suggested delay (at most 0.04 at
\eqn{N = 5000} over a table of 12 parameter pairs and 4 seeds each, all found
stochastic at \eqn{N} = 1000, 2000 and 5000); three standard errors cover the
finite-sample spread of the ratio. The second condition keeps periodic signals
out: once they are embedded, the nearest neighbour predicts the added
coordinate almost exactly in every dimension, so \eqn{E^*} sits at its floor
and \eqn{E_2 = 1} as for noise (a noise-free sine has \eqn{E^* / G} below
\eqn{10^{-3}}), whereas a stationary linear process keeps \eqn{E^*} near its
innovations' share of the spread (at least 0.09 over the AR(2) table, at delay
1 or the suggested delay); noise below 1\% of the spread is not called
stochastic. (The standard error matches the spread of
\eqn{E_2(m)} over 30 seeds of AR(2) series: 0.012--0.022 against 0.015 at
\eqn{N = 5000}, 0.026--0.040 against 0.034 at \eqn{N = 1000}). The Henon map (\eqn{E_2 \approx 1.4} at
\eqn{m \ge 2}) and the Lorenz system at its mutual-information delay
(\eqn{E_2} 1.15--1.3) lie outside. Limits: at a delay far below the first
minimum of the mutual information a finely sampled flow looks like linearly
correlated noise to \eqn{E_2} (Lorenz at delay 5: within 0.1 of 1); measurement
noise pulls \eqn{E_2} towards 1 (5000 points of the Henon map with noise of 2\%
of its standard deviation are deterministic, with 5\% stochastic; the Lorenz
system with 5\% still deterministic), and series of a few orbits (Lorenz,
800 points at \eqn{dt = 0.01}) are found stochastic; and with
only \eqn{m = 1} examined the test is \code{NA} (\code{verdict} \code{"undecided"}).
When the data are found stochastic \code{dimension} is \code{NA} and
\code{E1_dimension} keeps the first \eqn{m} with \eqn{E_1 \ge} \code{cao_threshold}. Cao's method uses,
for every vector, its nearest neighbour at a positive distance (Cao 1997: a
copy of the vector, at distance 0, would make the ratio undefined), found
exactly however often the vector is repeated; the copies cost nothing extra,
since the search skips a vector's copies as a group. A vector whose every
eligible neighbour (outside the Theiler window) is a copy of it is left out and
counted in \code{dropped}.

Neighbours come from the package's exact native search (brute-force equal, ties
in distance broken by the smaller index).
}
\value{
\code{false_nearest_neighbours}: class \code{chaosbox_fnn}, a list with
\code{dimensions}, \code{fraction} (either criterion), \code{fraction_distance}
(criterion 1), \code{fraction_size} (criterion 2), \code{vectors} (per dimension),
\code{dimension} (suggested, or \code{NA}) and the parameters (\code{threshold}
holds \code{fnn_threshold}).

\code{cao_embedding}: class \code{chaosbox_cao} with \code{dimensions},
\code{E1}, \code{E2}, \code{E}, \code{Estar}, \code{dimension} (\code{NA} for
stochastic data), \code{E1_dimension}, \code{stochastic} (\code{NA} when
undecided), \code{verdict} (\code{"stochastic"}, \code{"deterministic"} or
\code{"undecided"}), \code{E2_se}, \code{E2_band}, \code{E2_tested},
\code{Estar_relative},
\code{dropped} and the parameters (\code{threshold} holds
\code{cao_threshold}).
}
\references{
Kennel, M. B., Brown, R. and Abarbanel, H. D. I. (1992). Determining embedding
dimension for phase-space reconstruction using a geometrical construction.
\emph{Physical Review A} 45, 3403--3411.

Cao, L. (1997). Practical method for determining the minimum embedding dimension
of a scalar time series. \emph{Physica D} 110, 43--50.
}
\seealso{\code{\link{suggest_embedding}}}
\examples{
x <- henon_map(2000)[, "x"]
false_nearest_neighbours(x, 1:4, delay = 1)
cao_embedding(x, 1:4, delay = 1)
}
