# Coupling between series: cross_map() against rEDM's CCM and
# transfer_entropy() against RTransferEntropy, on the coupled logistic maps of
# Sugihara et al. (2012, Fig. 3: rx 3.8, ry 3.5, bxy 0.02, byx 0.1). Not a
# test: prints figures and ratios measured in one run.
#
#   CHAOSBOX_PEER_RLIB=/path/to/peers/Rlib R_LIBS=.Rlib Rscript bench/bench_coupling.R [quick]
#
# The peers (rEDM, RTransferEntropy) are read from the benchmark-only library
# named by CHAOSBOX_PEER_RLIB (default bench/peers/Rlib); without them only
# chaosbox's own figures are printed. They are never a dependency of the
# package.

suppressPackageStartupMessages(library(chaosbox))
options(chaosbox.warn_theiler = FALSE, chaosbox.progress = FALSE)
quick <- identical(commandArgs(TRUE), "quick")
peer_lib <- Sys.getenv("CHAOSBOX_PEER_RLIB", "bench/peers/Rlib")
if (dir.exists(peer_lib)) .libPaths(c(peer_lib, .libPaths()))
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
row <- function(what, seconds, note = "") cat(sprintf("%-64s %9.3f s  %s\n", what, seconds, note))
elapsed <- function(expr) system.time(expr)[["elapsed"]]

logistic_pair <- function(n, rx = 3.8, ry = 3.5, bxy = 0.02, byx = 0.1) {
  x <- numeric(n)
  y <- numeric(n)
  x[1] <- 0.4
  y[1] <- 0.2
  for (t in seq_len(n - 1)) {
    x[t + 1] <- x[t] * (rx - rx * x[t] - bxy * y[t])
    y[t + 1] <- y[t] * (ry - ry * y[t] - byx * x[t])
  }
  list(x = x, y = y)
}

cat("== Cross-map skill against rEDM's CCM where every library is the same (all vectors)\n")
# rEDM's "x:y" is y estimated from x's manifold, chaosbox's "y_to_x". With the
# library of all vectors the random libraries coincide, so rho is defined the
# same way in both: compared to 1e-10.
if (have("rEDM")) {
  p <- logistic_pair(2000)
  df <- data.frame(time = seq_along(p$x), x = p$x, y = p$y)
  for (E in 2:3) for (tp in c(0, 1)) {
    full <- 2000 - (E - 1) - tp
    peer <- rEDM::CCM(dataFrame = df, columns = "x", target = "y", E = E, Tp = tp, libSizes = full,
                      sample = 2, numProcess = 1)
    ours <- cross_map(p$x, p$y, dimension = E, tp = tp, library_sizes = full, n_libraries = 2,
                      n_surrogates = 0, theiler_window = 1, threads = 1)
    diffs <- c(abs(peer[["x:y"]] - coef(ours)[["y_to_x"]]), abs(peer[["y:x"]] - coef(ours)[["x_to_y"]]))
    cat(sprintf("  E %d, tp %d: rho y_to_x %.12f (rEDM %.12f), x_to_y %.12f (rEDM %.12f); largest difference %.1e %s\n",
                E, tp, coef(ours)[["y_to_x"]], peer[["x:y"]], coef(ours)[["x_to_y"]], peer[["y:x"]], max(diffs),
                if (max(diffs) < 1e-10) "(within 1e-10)" else "(NOT within 1e-10)"))
  }
} else cat("  rEDM not found in", peer_lib, "\n")

cat("\n== Cross mapping at N = 10^4: 10 library sizes x 100 random libraries, E 2, one thread\n")
n <- if (quick) 2000 else 10000
p <- logistic_pair(n)
sizes <- round(seq(n / 10, n - 1, length.out = 10))
t_ours <- elapsed(ours <- cross_map(p$x, p$y, library_sizes = sizes, n_libraries = 100, n_surrogates = 0,
                                    theiler_window = 1, seed = 1, threads = 1))
row(sprintf("chaosbox cross_map (N = %d)", n), t_ours)
if (have("rEDM")) {
  df <- data.frame(time = seq_along(p$x), x = p$x, y = p$y)
  t_peer <- elapsed(peer <- rEDM::CCM(dataFrame = df, columns = "x", target = "y", E = 2,
                                      libSizes = paste(sizes, collapse = " "), sample = 100, numProcess = 1, seed = 1))
  row(sprintf("rEDM CCM, numProcess = 1 (N = %d)", n), t_peer, sprintf("ratio %.1fx", t_peer / t_ours))
  # Different random libraries: the mean skills agree to within the spread
  # over libraries.
  tab <- ours$table
  gap <- c(abs(tab$rho[tab$direction == "y_to_x"] - peer[["x:y"]]), abs(tab$rho[tab$direction == "x_to_y"] - peer[["y:x"]]))
  spread <- c(tab$rho_sd[tab$direction == "y_to_x"], tab$rho_sd[tab$direction == "x_to_y"])
  cat(sprintf("  mean rho per size, chaosbox vs rEDM: largest gap %.4f, largest gap / spread over libraries %.2f\n",
              max(gap), max(gap / pmax(spread, 1e-12))))
}

cat("\n== Cross mapping at N = 10^6 on 15 threads (10 sizes x 100 random libraries)\n")
if (!quick) {
  options(chaosbox.max_memory = 8e9)
  p6 <- logistic_pair(1e6)
  sizes6 <- round(seq(1e5, 1e6 - 1, length.out = 10))
  t6 <- elapsed(big <- cross_map(p6$x, p6$y, library_sizes = sizes6, n_libraries = 100, n_surrogates = 0,
                                 theiler_window = 1, seed = 1, threads = 15))
  row("chaosbox cross_map (N = 10^6, 15 threads)", t6, sprintf("rho x_to_y %.4f, y_to_x %.4f", coef(big)[[1]], coef(big)[[2]]))
  rm(p6, big)
} else cat("  (skipped in quick mode)\n")

cat("\n== Transfer entropy, nearest-neighbour estimator (k = 4), one thread\n")
n_te <- if (quick) 1e4 else 1e5
set.seed(1)
v <- logistic_pair(n_te)
t_te <- elapsed(te <- transfer_entropy(v$x, v$y, n_surrogates = 0, theiler_window = 1, threads = 1))
row(sprintf("chaosbox transfer_entropy, both directions (N = %d)", n_te), t_te,
    sprintf("x_to_y %.4f, y_to_x %.4f nats", coef(te)[[1]], coef(te)[[2]]))
if (have("RTransferEntropy")) {
  # RTransferEntropy's Shannon transfer entropy with bins cut at the series'
  # terciles, in bits (converted here to nats), against the binned estimate
  # with 3 equal-count bins. Its edges come from quantile(), ours from ranks,
  # so the values agree only closely.
  n_rte <- if (quick) 2000 else 10000
  w <- logistic_pair(n_rte)
  t_rte <- elapsed(rte <- c(RTransferEntropy::calc_te(w$x, w$y, lx = 1, ly = 1, entropy = "Shannon", type = "quantiles",
                                                       quantiles = c(100 / 3, 200 / 3)),
                            RTransferEntropy::calc_te(w$y, w$x, lx = 1, ly = 1, entropy = "Shannon", type = "quantiles",
                                                       quantiles = c(100 / 3, 200 / 3))) * log(2))
  t_bin <- elapsed(bin <- transfer_entropy(w$x, w$y, method = "binned", bins = 3, binning = "equal_count", n_surrogates = 0))
  row(sprintf("RTransferEntropy calc_te, both directions, tercile bins (N = %d)", n_rte), t_rte,
      sprintf("x_to_y %.4f, y_to_x %.4f nats", rte[1], rte[2]))
  row(sprintf("chaosbox binned, 3 equal-count bins, both directions (N = %d)", n_rte), t_bin,
      sprintf("x_to_y %.4f, y_to_x %.4f nats; ratio %.1fx", coef(bin)[[1]], coef(bin)[[2]], t_rte / t_bin))
} else cat("  RTransferEntropy not found in", peer_lib, "\n")
