// Runs the registered benchmark cases; an argument selects cases by substring.
#include <cstring>

#include "harness.hpp"

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : "";
    for (const auto& c : bench::registry()) {
        if (std::strstr(c.name.c_str(), filter) == nullptr) continue;
        std::printf("== %s\n", c.name.c_str());
        std::fflush(stdout);
        c.run();
        std::fflush(stdout);
    }
    return 0;
}
