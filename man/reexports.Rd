\docType{import}
\name{reexports}
\alias{reexports}
\alias{tidy}
\alias{glance}
\title{Objects exported from other packages}
\description{
These objects are imported from other packages and exported again, so that
\code{tidy()} and \code{glance()} work on chaosbox results once chaosbox is
attached. Follow the links to their documentation.
\describe{
  \item{generics}{\code{\link[generics]{tidy}}, \code{\link[generics]{glance}}}
}
\code{tidy()} of a chaosbox result is the data frame of its
\code{as.data.frame()}; \code{glance()} is one row: the estimate with its
verdict and note (correlation sums, information dimension, divergence curve,
correlation entropy), the largest exponent and the Kaplan-Yorke dimension
(Lyapunov spectrum), the test's statistic and p-value (surrogate test), the
measures (recurrence histograms), the best forecast (predictions), or the
suggested delay and dimension (\code{\link{suggest_embedding}}).
}
\keyword{internal}
