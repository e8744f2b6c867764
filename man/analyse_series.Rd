\name{analyse_series}
\alias{analyse_series}
\alias{analyse_grid}
\title{One analysis on several series or over a grid of parameters, in parallel}
\description{
Runs independent calls through \code{future.apply}, so that the user's
\code{future::plan()} decides where they run: sequentially (the default plan), in
several R processes on this machine (\code{plan(multisession)}), or on a cluster
(\code{plan(cluster, workers = ...)}). The package never sets a plan.
}
\usage{
analyse_series(series, FUN, ..., seed = NULL)
analyse_grid(grid, FUN, ..., seed = NULL)
}
\arguments{
  \item{series}{a list of series (or of any inputs of \code{FUN}); names label the rows.}
  \item{grid}{a data frame of parameters with named columns, such as
    \code{expand.grid(dimension = 2:4, delay = c(5, 10))}; each row's values are
    passed to \code{FUN} as named arguments.}
  \item{FUN}{the analysis: \code{FUN(series_element, ...)} or \code{FUN(<row>, ...)}.}
  \item{...}{further arguments of \code{FUN}.}
  \item{seed}{as for \code{\link{surrogates}}: one random stream per call, so the
    results do not depend on the plan.}
}
\details{
Workers load the package from their library path: start them with the library in
which it is installed (for example \code{plan(multisession, rscript_libs = .libPaths())}
or \code{parallelly::makeClusterPSOCK(..., rscript_libs = .libPaths())}).
In the workers (R processes other than the calling one) the package's
functions default to one native thread each, so that a plan of \eqn{n} workers
asks for about \eqn{n} cores; \code{options(chaosbox.threads = k)} set in the
calling session gives them \eqn{k} threads each, and a \code{threads} argument
given in \code{FUN} always holds. Under the sequential plan the calls run in the
calling session with its own default.
With \code{plan(multisession)} or a socket cluster, set
\code{options(socketOptions = "no-delay")} before the plan starts its workers.
R's sockets otherwise hold back the last part of a message until the other side
acknowledges the earlier parts, which can take about 40 ms, and the calling
session exchanges its messages with the workers one after another: measured here,
99 tasks of 37 ms on 8 workers took 0.95 s with R's default and 0.56 s with
"no-delay". The workers' own sockets already send at once (\code{parallelly}'s
default).
Progress is reported through \code{progressr} when a handler is set
(\code{progressr::handlers(global = TRUE)}). A call that fails stops the whole run
with an error naming the series or grid row.
}
\value{
A data frame with one row per series (column \code{series}) or per grid row (the
grid's columns), and the results: one column per element when every call returns
numbers of one length (\code{value} for a single unnamed number), else a list
column \code{result}.
}
\examples{
x <- list(henon = henon_map(1000)[, "x"], noise = rnorm(1000))
analyse_series(x, time_asymmetry, lag = 2)
analyse_grid(expand.grid(lag = 1:3), function(lag) time_asymmetry(x$henon, lag))
\dontrun{
options(socketOptions = "no-delay")  # before the workers start
future::plan(future::multisession, workers = 4)
surrogate_test(x$henon, time_asymmetry, n_surrogates = 99, seed = 1)
future::plan(future::sequential)
}
}
