// The .Call frame shared by every entry point of the glue: protected R
// allocation, interrupt checks and progress on the main thread, and the block
// runner that spreads work over std::threads.
#include "fp_contract.hpp"
#include "glue.hpp"

#include <csetjmp>
#include <cstring>
#include <system_error>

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

void runBlocks(Call& call, int blocks, int threads,
               const std::function<void(int block, int worker)>& task, double progressBase,
               double progressTotal, int pollMillis, const std::atomic<int>* counted) {
    if (blocks <= 0) return;
    std::atomic<bool>& stop = call.stopping_;
    stop = false;
    using Clock = std::chrono::steady_clock;
    const auto poll = std::chrono::milliseconds(pollMillis);
    if (threads <= 1) {
        auto last = Clock::now();
        for (int b = 0; b < blocks; ++b) {
            task(b, 0);
            const auto now = Clock::now();
            if (now - last >= poll || b + 1 == blocks) {
                last = now;
                call.checkInterrupt();
                call.progress(progressBase + (counted ? counted->load() : b + 1), progressTotal);
            }
        }
        return;
    }

    std::atomic<int> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable finishedOne;
    int finished = 0;
    std::exception_ptr failure;
    auto work = [&](int worker) {
        try {
            while (!stop.load(std::memory_order_relaxed)) {
                const int b = next.fetch_add(1);
                if (b >= blocks) break;
                task(b, worker);
                done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        finishedOne.notify_one();
    };

    std::vector<std::thread> pool;
    // Stops and joins the workers on every way out of this function,
    // including an R unwind from the progress callback.
    struct Joiner {
        std::vector<std::thread>& pool;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop = true;
            for (auto& t : pool)
                if (t.joinable()) t.join();
        }
    } joiner{pool, stop};
    pool.reserve(static_cast<std::size_t>(threads));
    try {
        for (int w = 0; w < threads; ++w) pool.emplace_back(work, w);
    } catch (const std::system_error&) {
        stop = true;
        for (auto& t : pool) t.join();
        pool.clear();
        throw GlueError("could not start " + std::to_string(threads) + " threads");
    }

    // An interrupt (or an error in the progress callback) leaves this loop as
    // RUnwind; the joiner then stops the workers, which finish the block in
    // hand, before the unwind goes on.
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < threads) {
        finishedOne.wait_for(lock, poll);
        if (finished == threads) continue;
        lock.unlock();
        call.checkInterrupt();
        call.progress(progressBase + (counted ? counted->load() : done.load()), progressTotal);
        lock.lock();
    }
    lock.unlock();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    call.progress(progressBase + (counted ? counted->load() : blocks), progressTotal);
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
    } catch (const Interrupted&) {
        return Outcome::interrupted;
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
        case Outcome::interrupted:
            // A computation that stopped on its own account of an interrupt
            // (the user's interrupt itself arrives as an unwind).
            Rf_errorcall(R_NilValue, "computation interrupted");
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
