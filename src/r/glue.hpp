// Shared machinery of the package's .Call glue: R objects created without
// longjmp across C++ frames, and the library's run monitor (parallel::Monitor)
// made of R's interrupt check and the progress callback, on the main thread.
// The threads themselves belong to the library's drivers (src/parallel).
//
// Every entry point follows one shape (see callGlue below): its preconditions
// are asserted before any C++ object exists, the computation runs inside a C++
// scope that catches everything, and an R error, an interrupt or an R unwind
// is raised only after that scope has ended and every destructor has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "parallel/scheduler.hpp"

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace chaosbox::rglue {

// A longjmp of R's (an error or interrupt raised by R code run from the glue)
// intercepted by R_UnwindProtect; it is resumed once the C++ frames are gone.
struct RUnwind {};

// Failure with a message for the user.
struct GlueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Call;

// options(chaosbox.max_memory) in bytes: 4e9 unless set to a positive number
// (Inf for no limit). Main thread only: read before the work starts.
double memoryLimit();

// Bytes an R result of neighbour lists costs at its peak: each entry held once
// in the builder's scratch and once in the R integer vectors, plus the header
// of each of `lists` R vectors (list form; compact form has two vectors).
inline double listBytes(double entries, double lists, bool compact) {
    return 8.0 * entries + (compact ? 0.0 : 56.0 * lists);
}

// The largest entry count of lists that fits `limit` bytes (listBytes).
inline std::int64_t maxListEntries(double limit, double lists, bool compact) {
    const double entries = (limit - listBytes(0.0, lists, compact)) / 8.0;
    if (!(entries > 0.0)) return 0;
    return entries >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(entries);
}

// The message of a build stopped at the memory limit: `arg` sizes the output.
std::string memoryLimitMessage(const char* what, const char* arg, double entries, double lists,
                               bool compact, double limit);

// What one .Call needs besides its arguments: the unwind token, a list that
// keeps the R objects it creates protected, and the progress callback.
class Call {
public:
    Call(SEXP token, SEXP keep, SEXP progress) : token_(token), keep_(keep), progress_(progress) {}

    // An R vector of `type` and `length`, kept protected in slot `slot` of the
    // call's keep list; an allocation failure in R becomes RUnwind.
    SEXP allocate(int slot, SEXPTYPE type, R_xlen_t length);
    // Sets slot `slot` to an existing object (for instance a list to return).
    void keep(int slot, SEXP object) { SET_VECTOR_ELT(keep_, slot, object); }

    // Main thread only: R_CheckUserInterrupt under R_UnwindProtect. On a
    // pending interrupt R signals its interrupt condition as usual and the
    // jump to its handler leaves here as RUnwind (resumed by callGlue once
    // every C++ frame is gone).
    void checkInterrupt();
    // Main thread only: reports the fraction done to the progress callback (if
    // one was given). Errors in the callback come back as RUnwind.
    void progress(double done, double total);
    bool wantsProgress() const { return progress_ != R_NilValue; }

    SEXP token() const { return token_; }

private:
    SEXP token_;
    SEXP keep_;
    SEXP progress_;
};

// The library's run monitor for a .Call: R's interrupt check (an interrupt
// leaves as RUnwind, R's own condition resumed once the C++ frames are gone)
// and the progress callback, both on the main thread, where the library's
// Pool calls its monitor.
class Monitor final : public parallel::Monitor {
public:
    explicit Monitor(Call& call, int pollMillis = 50) : call_(call), pollMillis_(pollMillis) {}
    bool poll() override {
        call_.checkInterrupt();
        return true;
    }
    void progress(double done, double total) override {
        if (call_.wantsProgress()) call_.progress(done, total);
    }
    int pollMillis() const override { return pollMillis_; }

private:
    Call& call_;
    int pollMillis_;
};

// The thread count to use for `requested` (from R) and `blocks` of work.
inline int effectiveThreads(int requested, int blocks) { return parallel::threadsFor(requested, blocks); }

// How a computation inside callGlue ended.
enum class Outcome { done, unwind, failed };

// Classifies the exception in flight (inside a catch block) and writes the
// message of a failure into `message`.
Outcome classify(const char* what, char* message, std::size_t size) noexcept;

// Raises what the outcome calls for (R_ContinueUnwind, the interrupt, or an R
// error with `message` and no call); returns only for Outcome::done. Call it only after
// every C++ object of the computation has been destroyed.
void finish(Outcome outcome, SEXP token, const char* message);

// The common frame of every entry point. body(call) returns the result (kept
// in a slot of the call, so that it stays protected); it may throw
// std::bad_alloc or std::length_error (reported as "could not allocate
// <what>", so `what` names the arguments that size the scratch), GlueError or RUnwind.
// The body object itself must be trivially destructible (a lambda capturing by reference), since
// the R error raised afterwards passes over the caller's frame.
template <class Body>
SEXP callGlue(const char* what, SEXP progress, Body&& body) {
    SEXP token = PROTECT(R_MakeUnwindCont());
    SEXP keep = PROTECT(Rf_allocVector(VECSXP, 16));
    char message[512] = "";
    Outcome outcome = Outcome::done;
    SEXP result = R_NilValue;
    {
        try {
            Call call(token, keep, progress);
            result = body(call);
        } catch (...) {
            outcome = classify(what, message, sizeof message);
        }
    }
    // Every C++ object of the computation is gone: R may now longjmp.
    // The jump restores R's protection stack itself.
    if (outcome != Outcome::done) finish(outcome, token, message);
    UNPROTECT(2);
    return result;
}

// Runs section() and reports an allocation failure in it (std::bad_alloc,
// std::length_error) as "could not allocate <what>", for the scratch that
// other arguments size than the entry point's `what` names.
template <class Section>
void sizedBy(const char* what, Section&& section) {
    try {
        section();
    } catch (const std::bad_alloc&) {
        throw GlueError(std::string("could not allocate ") + what + ": not enough memory");
    } catch (const std::length_error&) {
        throw GlueError(std::string("could not allocate ") + what + ": too large");
    }
}

// Preconditions of the entry points. The R functions check the user's
// arguments and name them in their errors; the glue only asserts what its
// memory accesses rely on, so that a wrong .Call fails with an R error instead
// of crashing the session. The error says "chaosbox internal error: <what>"
// and carries no call; like every R error it must be raised before any C++
// object with a destructor exists.
inline void require(bool condition, const char* what) {
    if (!condition) Rf_errorcall(R_NilValue, "chaosbox internal error: %s", what);
}
// A single integer (not NA).
int intArg(SEXP x, const char* name);
// A single integer in [low, high].
int intArgIn(SEXP x, const char* name, int low, int high);
// A single double.
double realArg(SEXP x, const char* name);
// A double vector of at least `length` values.
void requireReal(SEXP x, R_xlen_t length, const char* name);
// The column count of `ps`, a double matrix of `rows` rows (rows >= 1).
int matrixColumns(SEXP phaseSpace, int rows);

}  // namespace chaosbox::rglue
