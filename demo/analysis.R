# End-to-end analysis of the Henon map and the Lorenz system with chaosbox:
# dimensions, the maximal Lyapunov exponent, noise reduction, a Poincare
# section, the space-time separation plot, recurrence quantification and
# sample entropy. Each estimate is printed beside its published value and its
# verdict (an automatic estimate that cannot be read says so and gives NA);
# plots (PNG) and a one-page summary go to demo-output/. Needs the installed
# package and no data file.
#
#   Rscript demo/analysis.R            (scripts/r_package.sh demo installs first)
#   demo("analysis", package = "chaosbox")   (from an installed package)
#
# Run as a script, it writes into demo-output/ of the working directory; run
# through demo(), into a folder of the session's temporary directory. The
# environment variable CHAOSBOX_DEMO_OUTPUT names another folder.

suppressPackageStartupMessages(library(chaosbox))
old_options <- options(chaosbox.progress = FALSE, width = 150)
started <- proc.time()[["elapsed"]]
out_dir <- Sys.getenv("CHAOSBOX_DEMO_OUTPUT", "")
if (!nzchar(out_dir)) {
  as_script <- any(grepl("^--file=.*analysis\\.R$", commandArgs()))
  out_dir <- if (as_script) "demo-output" else file.path(tempdir(), "chaosbox-demo-output")
}
dir.create(out_dir, showWarnings = FALSE)
summary_lines <- character(0)
note <- function(...) {
  line <- sprintf(...)
  summary_lines <<- c(summary_lines, line)
  cat(line, "\n", sep = "")
}
section <- function(title) cat("\n==== ", title, " ", strrep("=", max(0, 66 - nchar(title))), "\n", sep = "")
save_png <- function(name, draw, width = 1000, height = 520) {
  grDevices::png(file.path(out_dir, name), width = width, height = height, res = 110)
  on.exit(grDevices::dev.off())
  draw()
}
results <- data.frame(system = character(0), quantity = character(0), estimate = character(0),
                      verdict = character(0), published = character(0), stringsAsFactors = FALSE)
add_result <- function(system, quantity, estimate, published, verdict = "") {
  results[nrow(results) + 1, ] <<- list(system, quantity, estimate, verdict, published)
}
# An estimate's value, "NA" when it was refused.
value_text <- function(est, digits = 3) {
  if (is.finite(est$value)) formatC(est$value, format = "f", digits = digits) else "NA"
}

# ---------------------------------------------------------------------------
section("Henon map (a = 1.4, b = 0.3), 20,000 iterates after 1,000 transients")
henon <- henon_map(20000)
x <- henon[, "x"]
radii <- log_radii(x, count = 20, largest = 0.1, smallest = 0.001)

section("Correlation sums, dimensions 1-5")
cs <- correlation_sums(x, dimensions = 1:5, delay = 1, radii = radii, theiler_window = 10)
print(cs)
save_png("henon_correlation_sums.png", function() plot(cs))
d2 <- cs$estimate$value
add_result("Henon", "correlation dimension D2", value_text(cs$estimate), "1.21 (Grassberger & Procaccia 1983)",
           cs$estimate$verdict)

section("Maximal Lyapunov exponent from the divergence curve")
# No radius given: the curve is computed for a family of radii chosen from the
# data, and an exponent is claimed only where their linear parts agree.
div <- lyapunov_divergence(x, dimension = 2, delay = 1, time_steps = 20,
                           max_references = 2000, min_neighbours = 5, theiler_window = 10)
print(div)
save_png("henon_divergence.png", function() plot(div), width = 700)
lambda <- div$estimate$value
cat(sprintf("\nlargest Lyapunov exponent %.3f per iteration (%s; published 0.42), beside D2 = %.3f (published 1.21)\n",
            lambda, div$estimate$verdict, d2))
add_result("Henon", "maximal Lyapunov exponent (per iteration)", value_text(div$estimate),
           "0.42 (literature value)", div$estimate$verdict)

section("Generalized dimensions D_q, q = 2, 3, 4")
dq <- lapply(2:4, function(q) {
  g <- generalized_correlation_sums(x, order = q, dimensions = 2:4, delay = 1, radii = radii,
                                    theiler_window = 10)
  if (q == 3) save_png("henon_generalized_q3.png", function() plot(g))
  g$estimate
})
tab <- data.frame(q = 2:4, D_q = round(vapply(dq, function(e) e$value, 0), 3),
                  verdict = vapply(dq, function(e) e$verdict, ""),
                  region = vapply(dq, function(e) sprintf("%.4f .. %.4f", e$region[1], e$region[2]), ""))
print(tab, row.names = FALSE)
for (e in dq) if (!is.null(e$note)) cat(e$symbol, ": ", e$note, "\n", sep = "")
cat("published: D2 ~ 1.21, decreasing slowly with q\n")
add_result("Henon", "generalized dimensions D2, D3, D4",
           paste(vapply(dq, value_text, ""), collapse = ", "), "D2 ~ 1.21, slowly decreasing in q",
           paste(tab$verdict, collapse = ", "))

section("Information dimension (fixed mass), dimensions 1-4")
ps2 <- delay_embed(x, dimension = 2, delay = 1)
inf <- information_dimension(x, dimensions = 1:4, delay = 1, masses = 10^seq(-3.5, -1.5, length.out = 9),
                             max_references = 2000, theiler_window = 10)
print(inf)
save_png("henon_information_dimension.png", function() plot(inf), width = 700)
add_result("Henon", "information dimension D1", value_text(inf$estimate),
           "1.23-1.26 (literature range)", inf$estimate$verdict)

section("Recurrence plot of the embedding at about 5% recurrence rate")
ps_rp <- ps2[1:5000, ]
rp_time <- system.time(rp <- recurrence_plot(ps_rp, rate = 0.05))[["elapsed"]]
print(rp)
rh <- recurrence_histograms(rp, min_vertical = 2, min_diagonal = 2)
print(rh)
m <- rh$measures
cat(sprintf("recurrence rate %.4f, determinism %.3f, mean diagonal line %.2f, laminarity %.3f, trapping time %.2f\n",
            m[["recurrence_rate"]], m[["determinism"]], m[["mean_diagonal_length"]],
            m[["laminarity"]], m[["trapping_time"]]))
save_png("henon_recurrence_plot.png", function() plot(rp, max_vectors = 500, pixels = 500), width = 640, height = 640)
save_png("henon_recurrence_histograms.png", function() plot(rh), width = 1200, height = 420)
add_result("Henon", "recurrence: RR, DET, L, LAM, TT",
           sprintf("%.3f, %.3f, %.2f, %.3f, %.2f", m[["recurrence_rate"]], m[["determinism"]],
                   m[["mean_diagonal_length"]], m[["laminarity"]], m[["trapping_time"]]),
           "RR chosen ~0.05; DET high for a map")

section("Nonlinear noise reduction on a noisy Henon series")
clean <- x[1:5000]
set.seed(2024)
noisy <- clean + stats::rnorm(length(clean), sd = 0.02 * stats::sd(clean))
cleaned <- noise_reduction(noisy, dimension = 3, radius = 0.05)
before <- stats::sd(noisy - clean)
after <- stats::sd(cleaned - clean)
cat(sprintf("noise level against the clean series: %.5f before, %.5f after one pass (%.0f%% lower)\n",
            before, after, 100 * (1 - after / before)))
save_png("henon_noise_reduction.png", function() {
  op <- graphics::par(mfrow = c(1, 2), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(op))
  graphics::plot(noisy[-length(noisy)], noisy[-1], pch = ".", xlab = "x(t)", ylab = "x(t+1)",
                 main = "noisy (2% noise)")
  graphics::plot(cleaned[-length(cleaned)], cleaned[-1], pch = ".", xlab = "x(t)", ylab = "x(t+1)",
                 main = "after one pass")
})
add_result("Henon", "noise level after one pass", sprintf("%.0f%% lower (%.4f -> %.4f)",
                                                          100 * (1 - after / before), before, after),
           "lower than before")

# ---------------------------------------------------------------------------
section("Lorenz system (sigma = 10, rho = 28, beta = 8/3), RK4, dt = 0.01, 20,000 samples")
lorenz <- lorenz_system(20000, dt = 0.01)

section("Poincare section through the plane z = 27")
pc <- poincare_section(lorenz, point = c(0, 0, 27), normal = c(0, 0, 1))
print(pc)
save_png("lorenz_poincare_section.png", function() plot(pc), width = 700)
add_result("Lorenz", "crossings of z = 27 (up / down)",
           sprintf("%d / %d", length(pc$up$times), length(pc$down$times)), "equal up to one")

section("Space-time separation plot of the x embedding (m = 5, delay 10)")
lx <- lorenz[, "x"]
ps_l <- delay_embed(lx, dimension = 5, delay = 10)
st <- space_time_separation(ps_l, separations = 100, step = 5, fractions = 10)
print(st, rows = 8)
save_png("lorenz_space_time.png", function() plot(st), width = 800)

section("Maximal Lyapunov exponent of the Lorenz flow (per time unit)")
# A short embedding window (dimension 4, delay 3): the window of the space-time
# plot above (40 steps, longer than the correlation time) steepens the curve.
divl <- lyapunov_divergence(lx, dimension = 4, delay = 3, theiler_window = 100)
print(divl)
save_png("lorenz_divergence.png", function() plot(divl), width = 700)
add_result("Lorenz", "maximal Lyapunov exponent (per time unit)", value_text(divl$estimate),
           "0.906 (literature value)", divl$estimate$verdict)

section("White noise: no saturation across embedding dimensions")
set.seed(7)
wn <- stats::rnorm(3000)
csn <- correlation_sums(wn, dimensions = 1:8, radii = log_radii(wn, 16, 0.5, 0.01), theiler_window = 1)
print(csn)
add_result("white noise", "correlation dimension", value_text(csn$estimate), "none (no attractor)",
           csn$estimate$verdict)

section("Sample entropy (m = 2, r = 0.2 sd): Henon map against white noise")
# For independent Gaussian values the sample entropy is -log P(|X - Y| < r)
# with X - Y ~ N(0, 2 sd^2): -log(2 pnorm(0.2 / sqrt(2)) - 1) = 2.185.
se_h <- sample_entropy(clean, dimensions = 2)
se_w <- sample_entropy(wn, dimensions = 2)
print(se_h)
print(se_w)
add_result("Henon", "sample entropy (m = 2, r = 0.2 sd)", sprintf("%.3f", coef(se_h)),
           "well below white noise", se_h$verdict)
add_result("white noise", "sample entropy (m = 2, r = 0.2 sd)", sprintf("%.3f", coef(se_w)),
           sprintf("%.3f (exact for Gaussian noise)", -log(2 * stats::pnorm(0.2 / sqrt(2)) - 1)),
           se_w$verdict)

section("Correlation dimension of the Lorenz attractor from its x coordinate")
# Up to m = 7 the slope still grows (the estimate says "not saturated"); the
# dimensions beyond it show the plateau.
csl <- correlation_sums(lx, dimensions = 3:10, delay = 10, radii = log_radii(lx, 16, 0.1, 0.005),
                        theiler_window = 100)
print(csl$estimate)
save_png("lorenz_correlation_sums.png", function() plot(csl))
add_result("Lorenz", "correlation dimension D2", value_text(csl$estimate),
           "2.05 (Grassberger & Procaccia 1983)", csl$estimate$verdict)

section("Recurrence quantification of the Lorenz x embedding (m = 3, delay 10), 20,000 vectors")
# Straight from the phase space to the measures: the neighbour lists are never
# built in R, and the memory grows with the recurrence points, not with N^2.
ps_lz <- delay_embed(lorenz_system(20020, dt = 0.01)[, "x"], dimension = 3, delay = 10)
rq_time <- system.time(rq <- recurrence_histograms(ps_lz, rate = 0.05, threads = 1))[["elapsed"]]
rq_threads <- getOption("chaosbox.threads", 2L)
rq_time_n <- system.time(rq_n <- recurrence_histograms(ps_lz, rate = 0.05, threads = rq_threads))[["elapsed"]]
stopifnot(identical(rq$measures, rq_n$measures))
print(rq)
cat(sprintf("phase space to measures: %.2f s on one thread, %.2f s on %d threads (identical results)\n",
            rq_time, rq_time_n, rq_threads))
save_png("lorenz_recurrence_histograms.png", function() plot(rq), width = 1200, height = 420)
mq <- rq$measures
add_result("Lorenz", "recurrence: RR, DET, LAM",
           sprintf("%.3f, %.3f, %.3f", mq[["recurrence_rate"]], mq[["determinism"]], mq[["laminarity"]]),
           "RR chosen ~0.05; DET near 1 for a flow")

# ---------------------------------------------------------------------------
section("Summary: estimates beside published values")
# One row per estimate, wider than the rest of the output.
options(width = 200)
print(results, row.names = FALSE, right = FALSE)
elapsed <- proc.time()[["elapsed"]] - started
cat(sprintf("\nfinished in %.1f s; plots and summary.txt in %s/\n", elapsed, out_dir))

page <- c(
  "chaosbox demo: Henon map and Lorenz system",
  strrep("=", 44),
  "",
  "Henon map a = 1.4, b = 0.3: 20,000 iterates of x (1,000 transients dropped).",
  "Lorenz system sigma = 10, rho = 28, beta = 8/3: RK4, dt = 0.01, 20,000 samples.",
  "",
  utils::capture.output(print(results, row.names = FALSE, right = FALSE)),
  "",
  sprintf("Correlation dimension (Henon): dimensions 1-5, %d radii %.4g .. %.4g, Theiler window 10;",
          length(radii), max(radii), min(radii)),
  sprintf("  scaling region %.4g .. %.4g, slope by dimension %s.", cs$estimate$region[1],
          cs$estimate$region[2], paste(sprintf("%.3f", cs$estimate$fits[, "slope"]), collapse = ", ")),
  sprintf("Lyapunov exponent: m = 2, radii %s (chosen from the data), 20 steps, region steps %g .. %g.",
          paste(signif(if (is.null(div$radii)) div$radius else div$radii, 3), collapse = ", "), div$estimate$region[1], div$estimate$region[2]),
  sprintf("Information dimension: dimensions 1-4, 9 masses 10^-3.5 .. 10^-1.5, 2000 reference vectors."),
  sprintf("Recurrence plot: 5,000 vectors, radius %.4g, rate %.4f, lists built in %.2f s.",
          rp$radius, rp$rate, rp_time),
  sprintf("Lorenz recurrence histograms: 20,000 vectors, radius %.4g, phase space to measures in %.2f s (1 thread), %.2f s (%d threads).",
          rq$radius, rq_time, rq_time_n, rq_threads),
  sprintf("Noise reduction: 2%% Gaussian noise, m = 3, radius 0.05: noise sd %.5f -> %.5f.", before, after),
  sprintf("Poincare section z = 27: %d crossings (%d up, %d down).", length(pc$times),
          length(pc$up$times), length(pc$down$times)),
  "Space-time separation contours (rows: time separation, columns: fraction of pairs):",
  utils::capture.output(print(signif(st$contours[c(1, 2, 5, 11, 21, 51, 100), c(1, 5, 10)], 4))),
  "",
  sprintf("Plots: %s.", paste(list.files(out_dir, pattern = "\\.png$"), collapse = ", ")),
  sprintf("Run time %.1f s.", elapsed))
writeLines(page, file.path(out_dir, "summary.txt"))

options(old_options)
