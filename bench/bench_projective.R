# Local projective noise reduction against TISEAN's ghkss on the same data
# and settings: the x coordinate of the Henon map and of the Lorenz system
# (dt 0.01) with Gaussian noise of 5 % and 10 % of the signal's standard
# deviation; m 7, q 2, k 30, the minimal radius a thousandth of the range
# (ghkss's default), 1 and 3 passes. Prints how far each lowers the noise
# (RMS distance from the clean series, before over after) and the time of
# the package's call on one thread against ghkss's whole process, both pinned
# to one CPU. Not a test: figures and ratios measured in one run.
#
#   R_LIBS=.Rlib Rscript bench/bench_projective.R [quick]
# ghkss is looked for in $TISEAN_BIN, bench/peers/tisean/bin, then
# ../peers/tisean/bin (see ../shared/peers/README.md).

suppressPackageStartupMessages(library(chaosbox))
options(chaosbox.progress = FALSE)
quick <- identical(commandArgs(TRUE), "quick")

bin <- Filter(function(d) nzchar(d) && file.exists(file.path(d, "ghkss")),
              c(Sys.getenv("TISEAN_BIN"), "bench/peers/tisean/bin", "../peers/tisean/bin",
                "/work/peers/tisean/bin"))
ghkss <- if (length(bin)) file.path(bin[1], "ghkss") else NA_character_
if (is.na(ghkss)) cat("ghkss not found: the package's figures only\n")
pin <- if (nzchar(Sys.which("taskset"))) c("taskset", "-c", "1") else character(0)

reduction <- function(clean, noisy, cleaned) sqrt(mean((noisy - clean)^2) / mean((cleaned - clean)^2))
reduce <- compiler::cmpfun(function(x, passes) {
  noise_reduction(x, 7, method = "projective", manifold_dimension = 2, neighbours = 30,
                  passes = passes, threads = 1)
})

run_ghkss <- function(x, passes) {
  dir <- tempfile("ghkss")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  input <- file.path(dir, "in.txt")
  writeLines(formatC(x, digits = 17, format = "g"), input)
  args <- c(ghkss, input, "-m1,7", "-q2", "-k30", sprintf("-i%d", passes), "-V0",
            "-o", file.path(dir, "out"))
  cmd <- if (length(pin)) pin[1] else args[1]
  rest <- if (length(pin)) c(pin[-1], args) else args[-1]
  seconds <- system.time(system2(cmd, rest, stdout = FALSE, stderr = FALSE))[["elapsed"]]
  list(cleaned = scan(file.path(dir, sprintf("out.%d", passes)), quiet = TRUE), seconds = seconds)
}

# Our call pinned like ghkss: the R process itself moves to CPU 1 for the timing.
if (length(pin)) system2(pin[1], c("-p", "-c", "1", Sys.getpid()), stdout = FALSE)

n <- if (quick) 5000 else 10000
series <- list(henon = as.numeric(henon_map(n)[, "x"]),
               lorenz = as.numeric(lorenz_system(n)[, "x"]))
if (!quick) series$henon_1e5 <- as.numeric(henon_map(1e5)[, "x"])
cat(sprintf("%-10s %5s %6s  %8s %8s %7s  %8s %8s %6s\n", "series", "noise", "passes",
            "ours", "ghkss", "ratio", "ours s", "ghkss s", "speed"))
for (name in names(series)) {
  clean <- series[[name]]
  for (level in c(0.05, 0.10)) {
    if (name == "henon_1e5" && level == 0.10) next
    set.seed(1)
    noisy <- clean + level * sd(clean) * rnorm(length(clean))
    for (passes in c(1, 3)) {
      reduce(noisy, passes)  # warm-up
      times <- numeric(3)
      for (k in 1:3) times[k] <- system.time(r <- reduce(noisy, passes))[["elapsed"]]
      ours_s <- stats::median(times)
      ours <- reduction(clean, noisy, as.numeric(r$cleaned))
      if (!is.na(ghkss)) {
        g <- lapply(1:3, function(i) run_ghkss(noisy, passes))
        theirs <- reduction(clean, noisy, g[[1]]$cleaned)
        theirs_s <- stats::median(vapply(g, `[[`, numeric(1), "seconds"))
      } else {
        theirs <- theirs_s <- NA_real_
      }
      cat(sprintf("%-10s %4.0f%% %6d  %8.3f %8.3f %7.3f  %8.3f %8.3f %5.1fx\n", name, 100 * level, passes,
                  ours, theirs, ours / theirs, ours_s, theirs_s, theirs_s / ours_s))
    }
  }
}
