// A self-test of the glue's frame for the package's tests: every way a
// computation can end (normally, out of memory on the main thread or on a
// worker, user interrupt, an R error in the progress callback) with worker
// threads running, so that the cleanup and the R condition raised afterwards
// can be checked from R. Not used by any analysis.
#include "fp_contract.hpp"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "glue.hpp"

// R's flag of a pending user interrupt, set by its SIGINT handler.
extern "C" int R_interrupts_pending;

using namespace chaosbox::rglue;

namespace {

// An allocation no machine can satisfy: a genuine std::bad_alloc.
void allocateTooMuch() {
    void* p = ::operator new(std::size_t{1} << 62);
    ::operator delete(p);
}

}  // namespace

// what: 0 finish (returns the number of blocks run), 1 allocation failure on
// the main thread, 2 allocation failure in a worker, 3 user interrupt (as
// Ctrl-C would raise it) while the workers run.
extern "C" SEXP chaosbox_glue_selftest(SEXP what, SEXP threads, SEXP progress) {
    const int kind = intArg(what, "what");
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    return callGlue("the self-test's scratch", progress, [&](Call& call) {
        std::vector<double> held(1 << 16, 1.0);  // released on every way out
        std::atomic<int> ran{0};
        const int blocks = kind == 3 ? 1000000 : 2000;
        if (kind == 1) allocateTooMuch();
        if (kind == 3) R_interrupts_pending = 1;
        runBlocks(
            call, blocks, t,
            [&](int b, int) {
                if (kind == 2 && b == 50) allocateTooMuch();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ran.fetch_add(1);
            },
            0.0, call.wantsProgress() ? blocks : 0.0, 20);
        SEXP out = call.allocate(0, REALSXP, 1);
        REAL(out)[0] = ran.load() + held[0] - 1.0;
        return out;
    });
}
