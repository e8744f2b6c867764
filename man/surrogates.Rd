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
surrogates(x, n_surrogates = 1, method = c("iaaft", "aaft", "phase", "shuffle"),
           seed = NULL, tolerance = 0, max_iter = 1000, exact = c("values", "spectrum"),
           threads = getOption("chaosbox.threads", 2L), n)
surrogate_test(x, statistic, ..., method = c("iaaft", "aaft", "phase", "shuffle"),
               n_surrogates = 99, alternative = c("two.sided", "greater", "less"),
               seed = NULL, tolerance = 0, max_iter = 1000,
               exact = c("values", "spectrum"),
               threads = getOption("chaosbox.threads", 2L))
time_asymmetry(x, lag = 1)

\method{print}{chaosbox_surrogates}(x, ...)
\method{summary}{chaosbox_surrogates}(object, ...)
\method{print}{summary.chaosbox_surrogates}(x, ...)
\method{as.data.frame}{chaosbox_surrogates}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_surrogates}(x, which = c("series", "spectrum"), ...)
\method{print}{chaosbox_surrogate_test}(x, digits = getOption("digits"), ...)
\method{summary}{chaosbox_surrogate_test}(object, ...)
\method{print}{summary.chaosbox_surrogate_test}(x, digits = 4, ...)
\method{as.data.frame}{chaosbox_surrogate_test}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_surrogate_test}(x, which = "null", ...)
}
\arguments{
  \item{x}{a numeric series (vector or \code{ts}) of finite values, not constant,
    at least 4 samples; for the methods, a result.}
  \item{n_surrogates}{number of surrogates.}
  \item{n}{the old name of \code{n_surrogates} in \code{surrogates()}: still accepted
    for this release, with a deprecation warning.}
  \item{method}{\code{"iaaft"}, \code{"aaft"}, \code{"phase"} or \code{"shuffle"}.}
  \item{seed}{\code{NULL}: the surrogates' seeds are drawn from the session's
    generator (reproducible after \code{\link{set.seed}}, and advancing it); a whole
    number fixes them and leaves the session's generator (\code{.Random.seed}) as it
    was. One integer seed is drawn in R per surrogate (\code{seeds} in the result);
    each surrogate is made from its own seed alone by a generator of the package
    (xoshiro256**, seeded through splitmix64), so the result does not depend on
    \code{threads}, and \code{surrogates} and \code{surrogate_test} with the same
    seed make the same surrogates. Random numbers the statistic itself draws come from
    one L'Ecuyer-CMRG stream per surrogate (\code{future.seed}), derived from the
    same \code{seed}.}
  \item{tolerance, max_iter}{stopping rule of the iterative AAFT method (see
    Details): \code{tolerance = 0}, the default, iterates to the fixed point.}
  \item{exact}{what an iterative AAFT surrogate holds exactly when it stops:
    \code{"values"} (the default: the values of \code{x}, the spectrum within
    \code{deviation}) or \code{"spectrum"} (the amplitude spectrum of \code{x}, to
    rounding: the last inverse transform, whose values deviate from those of
    \code{x} by \code{value_deviation}).}
  \item{threads}{number of threads the surrogates are made on (a whole number
    \eqn{\ge 1}); results are identical for every value.}
  \item{statistic}{a function of a series returning one number, called as
    \code{statistic(series, ...)} on the series and on each surrogate.}
  \item{alternative}{\code{"greater"}: the statistic of the series is expected to be
    larger than on surrogates; \code{"less"}: smaller; \code{"two.sided"}: either.}
  \item{...}{for \code{surrogate_test}, further arguments of \code{statistic},
    given by name and matched exactly: the test's own arguments come after
    \code{...}, so a statistic's argument \code{m}, \code{n} or \code{me} reaches
    it. Unnamed arguments here are taken as the test's own \code{method},
    \code{n_surrogates}, \code{alternative}, \code{seed}, \code{tolerance},
    \code{max_iter} in that order (the order before \code{...} of earlier
    versions). For \code{plot}, graphical parameters; unused by the other methods.}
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
Stopping rule, checked before each iteration: stop when the relative spectral
deviation \eqn{\sqrt{\sum_k (|S_k| - |X_k|)^2 / \sum_k |X_k|^2}} (over all \eqn{N}
frequencies) of the current surrogate is at most \code{tolerance}; when the rank
order of the inverse transform is the rank order of the current surrogate (ties
by position), so that the iteration would return the very same series: the
fixed point, after which every further iteration repeats it exactly; or after
\code{max_iter} iterations. With the default \code{tolerance = 0} only the last
two apply: every surrogate that reports \code{stopped = "fixed point"} is at the
fixed point exactly. On 20000 samples of the Lorenz x series
(\code{lorenz_system(20000)}) the fixed point takes 91 to 251 iterations (median
131 over 99 surrogates), with a spectral deviation of about 3.6e-4; a
surrogate that cycles instead of settling would stop at \code{max_iter} and say
so in \code{stopped}. A positive \code{tolerance} stops earlier, further from the fixed point, at
the reported \code{deviation}. \code{iterations}, \code{deviation} and
\code{stopped} are reported per surrogate. With \code{exact = "values"} the series
returned is the last rank-ordered one: exactly the values of \code{x}, the spectrum
within \code{deviation}; with \code{exact = "spectrum"} it is the inverse transform
of the amplitudes of \code{x} with the last phases, whose spectral deviation is at
rounding level and whose sorted values deviate from those of \code{x} by
\code{value_deviation} (\eqn{\sqrt{\sum_i (s_{(i)} - x_{(i)})^2 / \sum_i x_i^2}}).

The Fourier transforms are the package's own: a mixed-radix transform for
lengths whose prime factors are at most 61, and Bluestein's chirp-z convolution
on a padded length of the form \eqn{2^a 3^b 5^c \ge 2N - 1} for the others, so
every length \eqn{N} costs \eqn{O(N \log N)} (phase surrogates of the prime
length 20011 take about three times as long as those of 20000). A real series is
transformed as a complex one of half the length when \eqn{N} is even. Surrogates
are spread over \code{threads}; each thread keeps up to four iterated
surrogates in flight and transforms them side by side in four-lane vectors (two
where the processor has no AVX, for series of more than \eqn{2^{18}} values,
whose scratch would double, and when there are fewer than three surrogates per
thread). A thread with no surrogate left to start is handed one in flight by a
thread that holds two or more, paused at the start of an iteration and resumed
exactly, so the last surrogates do not wait in groups while other threads idle.
None of this changes any bit of any surrogate. On one thread the work goes in
rounds of about 0.2 s, so an interrupt (Ctrl-C) stops the call within about
0.2 s; on several, the threads stop at the start of their next iteration
(measured for \eqn{N = 10^6}: 0.05--0.22 s on one thread, 0.24--0.28 s on four,
0.5--1.1 s on 15, whose iterations take longer as the threads share the
memory).

P-value with \eqn{n} surrogates, \eqn{T_0} the statistic of the series and
\eqn{T_i} of the surrogates: \code{"greater"}
\eqn{(1 + \#\{T_i \ge T_0\}) / (n + 1)}, \code{"less"}
\eqn{(1 + \#\{T_i \le T_0\}) / (n + 1)}, two-sided twice the smaller of the two (at
most 1). Ties count against rejection. With 99 surrogates the smallest
one-sided p-value is 0.01, the smallest two-sided 0.02.

The surrogates of \code{surrogate_test} are made natively on \code{threads}
threads, then the statistic is evaluated through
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
A series with no change at lag \eqn{l} (constant, or of period \eqn{l}) makes
it 0/0: an error naming \code{x}.
}
\value{
\code{surrogates}: class \code{chaosbox_surrogates}, a list with \code{series} (an
\eqn{N \times n} matrix), \code{original}, \code{method}, \code{iterations},
\code{deviation} (relative spectral deviation), \code{value_deviation}
(relative deviation of the sorted values: 0 for shuffles, AAFT and
\code{exact = "values"}), \code{stopped} (\code{"fixed point"},
\code{"tolerance"}, \code{"max_iter"}; \code{NA} for the methods that do not
iterate), \code{seeds} (one per surrogate) and the settings (\code{tolerance},
\code{max_iter}, \code{exact}, \code{dt}).

\code{surrogate_test}: class \code{c("chaosbox_surrogate_test", "htest")}, so
that it prints and converts as every test of \pkg{stats} does: \code{statistic}
(of the series), \code{parameter} (the number of surrogates), \code{p.value},
\code{alternative}, \code{data.name}, and its own fields \code{null} (the
statistic on the surrogates), \code{p_value} (the same as \code{p.value}),
\code{method} (the surrogate method, such as \code{"iaaft"}; \code{print} shows the
test's description in its place), \code{n_surrogates}, \code{iterations},
\code{deviation}, \code{value_deviation}, \code{stopped} and \code{seeds}.
\code{glance()} gives one row with the statistic and the p-value.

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
