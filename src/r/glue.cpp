// The .Call frame shared by every entry point of the glue: protected R
// allocation, interrupt checks and progress on the main thread (the monitor
// of the library's runs).
#include "fp_contract.hpp"
#include "glue.hpp"

#include <csetjmp>
#include <cstring>

namespace chaosbox::rglue {

namespace {

struct Allocation {
    SEXPTYPE type;
    R_xlen_t length;
};

SEXP allocateVector(void* data) {
    const auto* a = static_cast<const Allocation*>(data);
    return Rf_allocVector(a->type, a->length);
}

// Cleanup of R_UnwindProtect. When R is unwinding (an error or interrupt in
// the protected code), it would go on to longjmp over the C++ frames once this
// returns; instead it jumps back into protect() below, across R's own C frames
// only, and protect() turns the jump into a C++ exception.
void backToCpp(void* data, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(data), 1);
}

// Runs fun(data) under R_UnwindProtect; an R longjmp becomes RUnwind, to be
// resumed with R_ContinueUnwind(token) once the C++ frames are gone.
SEXP protect(SEXP (*fun)(void*), void* data, SEXP token) {
    std::jmp_buf back;
    if (setjmp(back)) throw RUnwind{};
    return R_UnwindProtect(fun, data, backToCpp, &back, token);
}

SEXP checkUserInterrupt(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

struct ProgressCall {
    SEXP fn;
    double fraction;
};

SEXP callProgress(void* data) {
    const auto* p = static_cast<const ProgressCall*>(data);
    SEXP value = PROTECT(Rf_ScalarReal(p->fraction));
    SEXP call = PROTECT(Rf_lang2(p->fn, value));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(2);
    return R_NilValue;
}

}  // namespace

SEXP Call::allocate(int slot, SEXPTYPE type, R_xlen_t length) {
    Allocation a{type, length};
    SEXP x = protect(allocateVector, &a, token_);
    SET_VECTOR_ELT(keep_, slot, x);
    return x;
}

void Call::checkInterrupt() {
    // On a pending interrupt R_CheckUserInterrupt signals R's interrupt
    // condition (the caller's handlers see it, as for any R code) and jumps
    // to where it is handled; R_UnwindProtect stops the jump at this frame,
    // and callGlue resumes it once the C++ frames are gone.
    protect(checkUserInterrupt, nullptr, token_);
}

void Call::progress(double done, double total) {
    if (progress_ == R_NilValue || !(total > 0.0)) return;
    ProgressCall p{progress_, done / total};
    protect(callProgress, &p, token_);
}

double memoryLimit() {
    SEXP v = Rf_GetOption1(Rf_install("chaosbox.max_memory"));
    if ((TYPEOF(v) == REALSXP || TYPEOF(v) == INTSXP) && XLENGTH(v) == 1) {
        const double limit = Rf_asReal(v);
        if (limit > 0.0) return limit;  // NA and NaN fail the test
    }
    return 4e9;
}

std::string memoryLimitMessage(const char* what, const char* arg, double entries, double lists,
                               bool compact, double limit) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "`%s` gives %s of more than %.0f entries, which need more than %.2f GB, "
                  "beyond the limit of %.2f GB; use a smaller `%s` or raise "
                  "options(chaosbox.max_memory)",
                  arg, what, entries, listBytes(entries, lists, compact) / 1e9, limit / 1e9, arg);
    return text;
}

Outcome classify(const char* what, char* message, std::size_t size) noexcept {
    try {
        throw;
    } catch (const RUnwind&) {
        return Outcome::unwind;
    } catch (const std::bad_alloc&) {
        std::snprintf(message, size, "could not allocate %s: not enough memory", what);
    } catch (const std::length_error&) {
        std::snprintf(message, size, "could not allocate %s: too large", what);
    } catch (const std::exception& e) {
        std::snprintf(message, size, "%s", e.what());
    } catch (...) {
        std::snprintf(message, size, "unexpected failure in native code (%s)", what);
    }
    return Outcome::failed;
}

void finish(Outcome outcome, SEXP token, const char* message) {
    switch (outcome) {
        case Outcome::done:
            return;
        case Outcome::unwind:
            R_ContinueUnwind(token);
            return;
        case Outcome::failed:
            Rf_errorcall(R_NilValue, "%s", message);
    }
}

// The messages name the glue's argument for whoever debugs the .Call; users
// never see them, since the R functions check their arguments first.
int intArg(SEXP x, const char* name) {
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER)
        Rf_errorcall(R_NilValue, "chaosbox internal error: `%s` is not a single integer", name);
    return INTEGER(x)[0];
}

int intArgIn(SEXP x, const char* name, int low, int high) {
    const int v = intArg(x, name);
    if (v < low || v > high)
        Rf_errorcall(R_NilValue, "chaosbox internal error: `%s` = %d outside [%d, %d]", name, v, low,
                     high);
    return v;
}

double realArg(SEXP x, const char* name) {
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1)
        Rf_errorcall(R_NilValue, "chaosbox internal error: `%s` is not a single double", name);
    return REAL(x)[0];
}

void requireReal(SEXP x, R_xlen_t length, const char* name) {
    if (TYPEOF(x) != REALSXP || XLENGTH(x) < length)
        Rf_errorcall(R_NilValue, "chaosbox internal error: `%s` is not a double vector of %.0f values",
                     name, static_cast<double>(length));
}

int matrixColumns(SEXP phaseSpace, int rows) {
    if (TYPEOF(phaseSpace) != REALSXP || rows < 1 || XLENGTH(phaseSpace) == 0 ||
        XLENGTH(phaseSpace) % rows != 0 || XLENGTH(phaseSpace) / rows > INT32_MAX)
        Rf_errorcall(R_NilValue, "chaosbox internal error: `ps` is not a double matrix of %d rows",
                     rows);
    return static_cast<int>(XLENGTH(phaseSpace) / rows);
}

}  // namespace chaosbox::rglue
