# Runs the R code of README.md and of the vignette against the installed
# package and checks what their comments promise:
#   - every block runs without an error and without a warning;
#   - each number in the comment of a statement (on its line and on the comment
#     lines that follow it) appears in what the statement prints: literally,
#     or as a printed or computed value that rounds to it at the digits given.
#     Not checked: numbers that stand in the statement's code, parameters
#     written `name = value` (`m = 2`, `r = 0.2 sd`), percentages, published
#     values in "(published ...)", and ranges such as `1-6`;
#   - a quoted phrase in the comment of a statement whose value is a character
#     vector (a verdict, a note) appears in that value, and `NA` is NA;
#   - a top-level identical(), isTRUE() or all.equal() gives TRUE.
# Each block of README.md runs in a new R session, as a reader copies one; the
# vignette's chunks run in one session, in order, as knitr runs them.
# The README's dyn.load() of build/libchaosbox.so loads the library given.
# Usage: Rscript check_docs_code.R ROOT [libchaosbox.so]
#        (internally: ... ROOT LIB --block FILE INDEX runs one block of FILE)
args <- commandArgs(trailingOnly = TRUE)
root <- args[1]
library_path <- if (length(args) >= 2 && nzchar(args[2])) normalizePath(args[2]) else NA_character_
only <- if (length(args) >= 5 && args[3] == "--block") list(file = args[4], index = as.integer(args[5]))
suppressPackageStartupMessages(library(chaosbox))
options(chaosbox.progress = FALSE, warn = 1, width = 100)
grDevices::pdf(NULL)

# The R blocks of a Markdown file (```r, or ```{r ...} chunks of an R
# Markdown file), each with its first line number.
blocks_of <- function(path) {
  lines <- readLines(path, encoding = "UTF-8", warn = FALSE)
  opens <- grep("^```\\s*(r|\\{r[ ,}].*)\\s*$", lines)
  fences <- grep("^```\\s*$", lines)
  lapply(opens, function(o) {
    close <- fences[fences > o][1]
    list(first = o + 1L, code = lines[seq.int(o + 1L, length.out = close - o - 1L)])
  })
}

number_pattern <- "(?<![A-Za-z0-9_.])-?[0-9]+(\\.[0-9]+)?(?![0-9A-Za-z_%]|-[0-9A-Za-z])"
numbers_promised <- function(comment, code) {
  text <- gsub("\\(published[^)]*\\)", " ", comment)
  text <- gsub("(?:[A-Za-z_][A-Za-z0-9_.]*\\s*=\\s*)+-?[0-9.]+(?:\\s*-\\s*[0-9.]+)?", " ", text, perl = TRUE)
  text <- gsub("...", " ", text, fixed = TRUE)
  found <- regmatches(text, gregexpr(number_pattern, text, perl = TRUE))[[1]]
  in_code <- regmatches(code, gregexpr(number_pattern, code, perl = TRUE))[[1]]
  setdiff(unique(found), in_code)
}
phrases_promised <- function(comment) {
  one_line <- unlist(lapply(strsplit(comment, "\n", fixed = TRUE)[[1]], function(l) {
    regmatches(l, gregexpr("\"[^\"]+\"", l))[[1]]
  }))
  one_line <- gsub("^\"|\"$", "", one_line)
  one_line[!grepl("...", one_line, fixed = TRUE)]
}
numeric_values <- function(v, depth = 0) {
  if (depth > 4) return(numeric())
  if (is.numeric(v)) return(if (length(v) > 1e5) numeric() else as.numeric(v))
  if (is.list(v)) return(unlist(lapply(v, numeric_values, depth = depth + 1), use.names = FALSE))
  numeric()
}
promise_kept <- function(target, printed, values) {
  if (grepl(paste0("(?<![0-9.])", gsub(".", "\\.", target, fixed = TRUE), "(?![0-9])"), printed,
            perl = TRUE)) {
    return(TRUE)
  }
  digits <- if (grepl(".", target, fixed = TRUE)) nchar(sub(".*\\.", "", target)) else 0
  t <- as.numeric(target)
  shown <- as.numeric(regmatches(printed, gregexpr("-?[0-9]+\\.?[0-9]*(e[-+][0-9]+)?", printed))[[1]])
  candidates <- c(shown, values)
  candidates <- candidates[is.finite(candidates)]
  any(abs(round(candidates, digits) - t) < 1e-9 * max(1, abs(t)))
}

verbose <- nzchar(Sys.getenv("DOCS_VERBOSE"))   # DOCS_VERBOSE=1 lists each promise checked
failures <- character()
fail <- function(where, what) failures <<- c(failures, sprintf("%s: %s", where, what))
checked <- 0L

run_file <- function(path, label, index = NULL) {
  env <- new.env(parent = globalenv())
  blocks <- blocks_of(path)
  if (!is.null(index)) blocks <- blocks[index]
  for (block in blocks) {
    code <- block$code
    if (!is.na(library_path)) code <- gsub("build/libchaosbox.so", library_path, code, fixed = TRUE)
    exprs <- tryCatch(parse(text = code, keep.source = TRUE), error = function(e) e)
    if (inherits(exprs, "error")) {
      fail(sprintf("%s:%d", label, block$first), paste("does not parse:", conditionMessage(exprs)))
      next
    }
    refs <- attr(exprs, "srcref")
    for (k in seq_along(exprs)) {
      first <- refs[[k]][1]; last <- refs[[k]][3]
      where <- sprintf("%s:%d", label, block$first + first - 1L)
      statement <- paste(code[first:last], collapse = "\n")
      # The comment: after the code on the statement's lines, and the
      # comment-only lines that follow it.
      comment_lines <- sub("^[^#]*#", "", grep("#", code[first:last], value = TRUE))
      after <- last + 1L
      while (after <= length(code) && grepl("^\\s*#", code[after])) {
        comment_lines <- c(comment_lines, sub("^\\s*#", "", code[after]))
        after <- after + 1L
      }
      comment <- paste(comment_lines, collapse = "\n")
      code_only <- paste(sub("#.*$", "", code[first:last]), collapse = "\n")
      warnings <- character()
      printed <- ""
      value <- NULL
      outcome <- tryCatch(withCallingHandlers({
        printed <- paste(utils::capture.output({
          result <- withVisible(eval(exprs[[k]], env))
          value <- result$value
          if (result$visible) print(value)
        }), collapse = "\n")
        TRUE
      }, warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }), error = function(e) e)
      if (inherits(outcome, "error")) {
        fail(where, paste("error:", conditionMessage(outcome)))
        next
      }
      for (w in warnings) fail(where, paste("warning:", w))
      call <- exprs[[k]]
      if (is.call(call) && identical(call[[1]], as.name("<-"))) {
        # An assignment promises something about what it assigned.
        if (nzchar(comment)) printed <- paste(utils::capture.output(print(value)), collapse = "\n")
      }
      if (is.call(call) && as.character(call[[1]])[1] %in% c("identical", "isTRUE", "all.equal")) {
        checked <<- checked + 1L
        if (!isTRUE(value)) fail(where, paste(deparse(call)[1], "is not TRUE"))
      }
      if (!nzchar(comment)) next
      for (target in numbers_promised(comment, code_only)) {
        checked <<- checked + 1L
        if (verbose) cat(where, "number", target, "\n")
        if (!promise_kept(target, printed, numeric_values(value))) {
          fail(where, sprintf("the comment promises %s; the code gives:\n%s", target,
                              substr(printed, 1, 2000)))
        }
      }
      if (is.character(value)) {
        for (phrase in phrases_promised(comment)) {
          checked <<- checked + 1L
          if (verbose) cat(where, "phrase", phrase, "\n")
          if (!any(grepl(phrase, value, fixed = TRUE))) {
            fail(where, sprintf("the comment promises \"%s\"; the value is \"%s\"", phrase,
                                paste(value, collapse = " ")))
          }
        }
      }
      if (grepl("^\\s*NA\\s*$", comment)) {
        checked <<- checked + 1L
        if (!(length(value) == 1 && is.na(value))) fail(where, "the comment promises NA")
      }
    }
  }
}

if (!is.null(only)) {
  # One block: failures on standard output, then the count of promises.
  run_file(file.path(root, only$file), only$file, only$index)
  if (length(failures)) cat(failures, sep = "\n\n")
  cat(sprintf("\ndocs-block: %d checked, %d failed\n", checked, length(failures)))
  quit(status = if (length(failures)) 1 else 0, save = "no")
}
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
rscript <- file.path(R.home("bin"), "Rscript")
for (i in seq_along(blocks_of(file.path(root, "README.md")))) {
  out <- suppressWarnings(system2(rscript, c("--vanilla", shQuote(script), shQuote(root),
                                            shQuote(if (is.na(library_path)) "" else library_path),
                                            "--block", "README.md", i), stdout = TRUE, stderr = TRUE))
  tail_line <- grep("^docs-block: ", out, value = TRUE)
  if (length(tail_line) != 1) {
    fail(sprintf("README.md block %d", i), paste(c("did not finish:", out), collapse = "\n"))
    next
  }
  checked <- checked + as.integer(sub("^docs-block: ([0-9]+) checked.*", "\\1", tail_line))
  body <- out[seq_len(match(tail_line, out) - 1L)]
  body <- body[nzchar(body)]
  if (!grepl(" 0 failed$", tail_line)) failures <- c(failures, paste(body, collapse = "\n"))
}
run_file(file.path(root, "vignettes", "chaosbox.Rmd"), "vignettes/chaosbox.Rmd")
if (length(failures)) {
  cat(failures, sep = "\n\n")
  cat("\ndocs: the README's or the vignette's code failed or broke a promise of its comments\n")
  quit(status = 1, save = "no")
}
cat(sprintf("docs: the README's and the vignette's code run without an error or a warning; %d promised values checked\n",
            checked))
