// Runs the registered benchmark cases; an argument selects cases by substring.
//
// Quick mode (BENCH_QUICK=1 in the environment, or --quick before the filter)
// gives the whole run a budget of BENCH_BUDGET seconds (default 50): each case
// runs in a child process and is stopped once it has used its share, the time
// left divided evenly among the cases still to run. The cases measure their
// small sizes first, so a stopped case still reports those.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.hpp"

namespace {

double budgetSeconds() {
    const char* v = std::getenv("BENCH_BUDGET");
    const double b = v != nullptr ? std::atof(v) : 0.0;
    return b > 0.0 ? b : 50.0;
}

// Runs one case in a child process for at most `seconds`; returns false when
// it had to be stopped.
bool runWithin(const bench::Case& c, double seconds) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {  // no process to spare: run it here, without a limit
        c.run();
        return true;
    }
    if (child == 0) {
        // Line by line, so that what a stopped case measured is not lost.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        c.run();
        std::fflush(stdout);
        _exit(0);
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return true;
        if (clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const char* filter = "";
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--quick") == 0)
            setenv("BENCH_QUICK", "1", 1);
        else
            filter = argv[a];
    }
    const bool quick = bench::quick();
    std::vector<const bench::Case*> selected;
    for (const auto& c : bench::registry())
        if (std::strstr(c.name.c_str(), filter) != nullptr) selected.push_back(&c);
    const double budget = budgetSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (quick) std::printf("quick mode: %zu cases within %.0f s\n", selected.size(), budget);
    for (std::size_t k = 0; k < selected.size(); ++k) {
        const bench::Case* c = selected[k];
        std::printf("== %s\n", c->name.c_str());
        std::fflush(stdout);
        const double used =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = std::max(0.5, (budget - used) / double(selected.size() - k));
        if (!quick) {
            c->run();
        } else if (!runWithin(*c, share)) {
            std::printf("   (stopped after %.1f s: quick mode)\n", share);
        }
        std::fflush(stdout);
    }
    return 0;
}
