\name{surrogates}
\alias{surrogates}
\alias{surrogate_test}
\alias{time_asymmetry}
\alias{print.chaosbox_surrogates}
\alias{summary.chaosbox_surrogates}
\alias{print.summary.chaosbox_surrogates}
\alias{as.data.frame.chaosbox_surrogates}
\alias{plot.chaosbox_surrogates}
\alias{print.chaosbox_surrogate_test}
\alias{summary.chaosbox_surrogate_test}
\alias{print.summary.chaosbox_surrogate_test}
\alias{as.data.frame.chaosbox_surrogate_test}
\alias{plot.chaosbox_surrogate_test}
\title{Surrogate data and the surrogate test of a statistic}
\description{
\code{surrogates} draws series that share chosen properties of \code{x} and are
otherwise random: a random shuffle (same values, no correlation), a
phase-randomised series (same amplitude spectrum, Gaussian linear), AAFT
surrogates and iteratively refined AAFT surrogates (same values and, to a
reported accuracy, the same spectrum). \code{surrogate_test} compares a statistic
of the series with its values on surrogates and gives the rank-based p-value.
}
\usage{
surrogates(x, n = 1, method = c("iaaft", "aaft", "phase", "shuffle"), seed = NULL,
           tolerance = 0.01, max_iter = 200)
surrogate_test(x, statistic, method = c("iaaft", "aaft", "phase", "shuffle"),
               n_surrogates = 99, alternative = c("two.sided", "greater", "less"),
               seed = NULL, tolerance = 0.01, max_iter = 200, ...)
time_asymmetry(x, lag = 1)

\method{print}{chaosbox_surrogates}(x, ...)
\method{summary}{chaosbox_surrogates}(object, ...)
\method{print}{summary.chaosbox_surrogates}(x, ...)
\method{as.data.frame}{chaosbox_surrogates}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_surrogates}(x, which = c("series", "spectrum"), ...)
\method{print}{chaosbox_surrogate_test}(x, digits = 4, ...)
\method{summary}{chaosbox_surrogate_test}(object, ...)
\method{print}{summary.chaosbox_surrogate_test}(x, digits = 4, ...)
\method{as.data.frame}{chaosbox_surrogate_test}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_surrogate_test}(x, which = "null", ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) of finite values, not constant,
    at least 4 samples; for the methods, a result.}
  \item{n, n_surrogates}{number of surrogates.}
  \item{method}{\code{"iaaft"}, \code{"aaft"}, \code{"phase"} or \code{"shuffle"}.}
  \item{seed}{\code{NULL}: the random streams are drawn from the session's
    generator (reproducible after \code{\link{set.seed}}); a whole number fixes them.
    Either way every surrogate has its own L'Ecuyer-CMRG stream, so the result
    does not depend on the \code{future} plan or the number of workers, and
    \code{surrogates} and \code{surrogate_test} with the same seed draw the same
    surrogates.}
  \item{tolerance, max_iter}{stopping rule of the iterative AAFT method (see Details).}
  \item{statistic}{a function of a series returning one number, called as
    \code{statistic(series, ...)} on the series and on each surrogate.}
  \item{alternative}{\code{"greater"}: the statistic of the series is expected to be
    larger than on surrogates; \code{"less"}: smaller; \code{"two.sided"}: either.}
  \item{...}{for \code{surrogate_test}, further arguments of \code{statistic}; for
    \code{plot}, graphical parameters; unused by the other methods.}
  \item{lag}{the lag of the time-reversal asymmetry, \eqn{1 \le} \code{lag} \eqn{< N}.}
  \item{digits}{significant digits printed.}
  \item{object}{a result.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{panels: the series with one surrogate, and their periodograms; the
    test has one panel, the null distribution with the observed value.}
}
\details{
Phase randomisation replaces the phases of the discrete Fourier transform at the
frequencies \eqn{1, \dots, \lfloor (N-1)/2 \rfloor} by independent uniform phases and
mirrors them onto the negative frequencies; the mean and, for even \eqn{N}, the
Nyquist coefficient are kept. AAFT (Theiler et al. 1992) orders Gaussian numbers
like \code{x}, phase-randomises them and puts the values of \code{x} in the
resulting rank order.

Iterative AAFT (Schreiber and Schmitz 1996) starts from a random shuffle and
repeats two steps: give the series the amplitude spectrum of \code{x} (keeping
its phases), then put the values of \code{x} in the rank order of the result.
Stopping rule: stop as soon as the relative spectral deviation
\eqn{\sqrt{\sum_k (|S_k| - |X_k|)^2 / \sum_k |X_k|^2}} of the current surrogate is at
most \code{tolerance}, or the rank order no longer changes (a fixed point: more
iterations change nothing), or after \code{max_iter} iterations. The series
returned is always the last rank-ordered one: its values are exactly those of
\code{x}, its spectrum within the reported deviation (\code{deviation}, with
\code{iterations} and \code{stopped} per surrogate). \code{tolerance = 0} iterates
to the fixed point.

The FFT is fastest when \eqn{N} has only small prime factors; for a length with a
large prime factor it is much slower (see \code{\link{nextn}}); shortening the
series a little helps.

P-value with \eqn{n} surrogates, \eqn{T_0} the statistic of the series and
\eqn{T_i} of the surrogates: \code{"greater"}
\eqn{(1 + \#\{T_i \ge T_0\}) / (n + 1)}, \code{"less"}
\eqn{(1 + \#\{T_i \le T_0\}) / (n + 1)}, two-sided twice the smaller of the two (at
most 1). Ties count against rejection. With 99 surrogates the smallest
one-sided p-value is 0.01, the smallest two-sided 0.02.

The surrogates are generated and the statistic evaluated through
\code{future.apply}, so the user's \code{future::plan()} decides whether this
runs sequentially, in parallel processes or on a cluster; \code{progressr}
reports progress when a handler is set. In the workers a statistic that calls the
package's threaded functions runs them on one thread unless
\code{options(chaosbox.threads = k)} is set in the calling session (see
\code{\link{analyse_series}}). With \code{plan(multisession)} or a socket
cluster, set \code{options(socketOptions = "no-delay")} before \code{plan()}:
otherwise the messages to the workers can each wait about 40 ms in the
operating system's socket buffer (see \code{\link{analyse_series}}). A statistic that fails or does not return
one number stops the test with an error naming the first such surrogate.

\code{time_asymmetry} is
\eqn{\langle (x_{t+l} - x_t)^3 \rangle / \langle (x_{t+l} - x_t)^2 \rangle^{3/2}},
zero in expectation for time-reversible processes such as linear Gaussian ones.
}
\value{
\code{surrogates}: class \code{chaosbox_surrogates}, a list with \code{series} (an
\eqn{N \times n} matrix), \code{original}, \code{method}, \code{iterations},
\code{deviation}, \code{stopped} and the settings.

\code{surrogate_test}: class \code{chaosbox_surrogate_test}, a list with
\code{statistic} (of the series), \code{null} (on the surrogates),
\code{p_value}, \code{alternative}, \code{method}, \code{n_surrogates},
\code{iterations}, \code{deviation} and \code{stopped}.

\code{time_asymmetry}: a number.
}
\references{
Theiler, J., Eubank, S., Longtin, A., Galdrikian, B. and Farmer, J. D. (1992).
Testing for nonlinearity in time series: the method of surrogate data.
\emph{Physica D} 58, 77--94.

Schreiber, T. and Schmitz, A. (1996). Improved surrogate data for nonlinearity
tests. \emph{Physical Review Letters} 77, 635--638.
}
\examples{
x <- henon_map(1000)[, "x"]
s <- surrogates(x, 2, "iaaft", seed = 1)
s
t <- surrogate_test(x, time_asymmetry, n_surrogates = 19, seed = 1)
t
plot(t)
}
