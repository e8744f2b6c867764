\name{chaosbox-methods}
\alias{chaosbox-methods}
\alias{print.chaosbox_embedding}
\alias{print.chaosbox_estimate}
\alias{print.summary.chaosbox}
\alias{print.summary.chaosbox_table}
\alias{print.chaosbox_correlation_sums}
\alias{summary.chaosbox_correlation_sums}
\alias{coef.chaosbox_correlation_sums}
\alias{confint.chaosbox_correlation_sums}
\alias{as.data.frame.chaosbox_correlation_sums}
\alias{plot.chaosbox_correlation_sums}
\alias{print.chaosbox_information}
\alias{summary.chaosbox_information}
\alias{coef.chaosbox_information}
\alias{confint.chaosbox_information}
\alias{as.data.frame.chaosbox_information}
\alias{plot.chaosbox_information}
\alias{print.chaosbox_divergence}
\alias{summary.chaosbox_divergence}
\alias{coef.chaosbox_divergence}
\alias{confint.chaosbox_divergence}
\alias{as.data.frame.chaosbox_divergence}
\alias{plot.chaosbox_divergence}
\alias{print.chaosbox_poincare}
\alias{summary.chaosbox_poincare}
\alias{as.data.frame.chaosbox_poincare}
\alias{plot.chaosbox_poincare}
\alias{print.chaosbox_space_time}
\alias{summary.chaosbox_space_time}
\alias{as.data.frame.chaosbox_space_time}
\alias{plot.chaosbox_space_time}
\alias{print.chaosbox_recurrence_plot}
\alias{summary.chaosbox_recurrence_plot}
\alias{as.data.frame.chaosbox_recurrence_plot}
\alias{plot.chaosbox_recurrence_plot}
\alias{print.chaosbox_recurrence_image}
\alias{plot.chaosbox_recurrence_image}
\alias{print.chaosbox_recurrence_histograms}
\alias{summary.chaosbox_recurrence_histograms}
\alias{coef.chaosbox_recurrence_histograms}
\alias{as.data.frame.chaosbox_recurrence_histograms}
\alias{plot.chaosbox_recurrence_histograms}
\title{Methods for chaosbox results}
\description{
Every result answers \code{print()} (a few lines, returning its argument
invisibly), \code{summary()} (an object with its own print method),
\code{as.data.frame()} (long format, one row per point, ready for ggplot2) and
\code{plot()} (which restores any \code{par()} it changes; \code{which} picks
panels). A plot of several panels draws them into the caller's layout when one
is set (\code{par(mfrow)} or \code{par(mfcol)} with more than one frame: one
panel per frame, in the layout's order), and otherwise sets a layout of its
own and restores it. Printed lines are wrapped at \code{getOption("width")}. Results that carry an estimate (correlation and generalized sums,
information dimension, divergence curves) also answer \code{coef()} (the
estimate, \code{NA} when there is none, for instance when the slopes do not
saturate across embedding dimensions) and \code{confint()} (from the
least-squares fit over the scaling region). \code{coef()} of recurrence
histograms gives the recurrence quantification measures. The main results also
answer the broom verbs \code{\link{tidy}()} (the table of \code{as.data.frame()})
and \code{\link{glance}()} (one row: the estimate with its verdict and note, or
the test's statistic and p-value). Every plot of an estimate shades the region
it was read over and states the value with its verdict (or that none was given)
under its title; recurrence pictures are square and say whether they are cross
or joint plots.
}
\usage{
\method{print}{chaosbox_embedding}(x, rows = 6, digits = 4, ...)
\method{print}{chaosbox_estimate}(x, digits = 4, ...)
\method{print}{summary.chaosbox}(x, digits = 4, ...)
\method{print}{summary.chaosbox_table}(x, digits = 4, ...)

\method{print}{chaosbox_correlation_sums}(x, digits = 4, ...)
\method{summary}{chaosbox_correlation_sums}(object, ...)
\method{coef}{chaosbox_correlation_sums}(object, ...)
\method{confint}{chaosbox_correlation_sums}(object, parm, level = 0.95, ...)
\method{as.data.frame}{chaosbox_correlation_sums}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_correlation_sums}(x, which = c("sums", "slopes"), ...)

\method{print}{chaosbox_information}(x, digits = 4, ...)
\method{summary}{chaosbox_information}(object, ...)
\method{coef}{chaosbox_information}(object, ...)
\method{confint}{chaosbox_information}(object, parm, level = 0.95, ...)
\method{as.data.frame}{chaosbox_information}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_information}(x, which = "mass", ...)

\method{print}{chaosbox_divergence}(x, digits = 4, ...)
\method{summary}{chaosbox_divergence}(object, ...)
\method{coef}{chaosbox_divergence}(object, ...)
\method{confint}{chaosbox_divergence}(object, parm, level = 0.95, ...)
\method{as.data.frame}{chaosbox_divergence}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_divergence}(x, which = "divergence", ...)

\method{print}{chaosbox_poincare}(x, rows = 6, digits = 4, ...)
\method{summary}{chaosbox_poincare}(object, ...)
\method{as.data.frame}{chaosbox_poincare}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_poincare}(x, which = "section", ...)

\method{print}{chaosbox_space_time}(x, rows = 8, digits = 4, ...)
\method{summary}{chaosbox_space_time}(object, ...)
\method{as.data.frame}{chaosbox_space_time}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_space_time}(x, which = "contours", ...)

\method{print}{chaosbox_recurrence_plot}(x, ...)
\method{summary}{chaosbox_recurrence_plot}(object, ...)
\method{as.data.frame}{chaosbox_recurrence_plot}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_recurrence_plot}(x, max_vectors = NULL, pixels = 500, which = "plot", ...)
\method{print}{chaosbox_recurrence_image}(x, ...)
\method{plot}{chaosbox_recurrence_image}(x, main = NULL, ...)

\method{print}{chaosbox_recurrence_histograms}(x, digits = 4, ...)
\method{summary}{chaosbox_recurrence_histograms}(object, ...)
\method{coef}{chaosbox_recurrence_histograms}(object, ...)
\method{as.data.frame}{chaosbox_recurrence_histograms}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{chaosbox_recurrence_histograms}(x, which = c("diagonal", "vertical", "recurrence"),
     log = TRUE, ...)
}
\arguments{
  \item{x, object}{a result of a chaosbox function (or its summary).}
  \item{digits}{significant digits printed, a whole number from 1 to 15.}
  \item{rows}{number of rows (vectors, crossings or separations) printed, a
    whole number >= 0.}
  \item{parm}{the estimated quantity (its name, as in \code{coef()}, or 1).}
  \item{level}{confidence level, a number in (0, 1).}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is unused.}
  \item{which}{panels to draw, matched by \code{\link{match.arg}}: for
    correlation sums \code{"sums"} and/or \code{"slopes"}; for recurrence
    histograms any of \code{"diagonal"}, \code{"vertical"}, \code{"recurrence"}.}
  \item{max_vectors}{the recurrence plot draws the first \code{max_vectors}
    vectors (a whole number >= 2); by default all of them.}
  \item{pixels}{the recurrence plot is drawn as a raster of at most
    \code{pixels} x \code{pixels} cells, each shaded by the fraction of its
    pairs that recur (10 to 5000). The cells are counted as the plot's rows are
    streamed from its vectors (as \code{\link{recurrence_image}} does), not
    gathered from the neighbour lists.}
  \item{main}{the title of the picture; by default it names the kind of plot
    (recurrence, cross-recurrence of \code{x} and \code{y}, or joint recurrence).}
  \item{log}{draw the line-length histograms on a logarithmic count scale.}
  \item{...}{further graphical parameters for \code{plot}; unused by the other methods.}
}
\examples{
x <- henon_map(2000)[, "x"]
cs <- correlation_sums(x, dimensions = 1:4, radii = log_radii(x, 12, 0.1, 0.005),
                       theiler_window = 5)
coef(cs)
confint(cs)
summary(cs)
head(as.data.frame(cs))
plot(cs, which = "sums")
}
