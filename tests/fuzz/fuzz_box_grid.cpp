// boxAssistant + neighbourSearchFromBoxes against a brute-force search: for
// finite data the list of every reference is exactly the vectors j != i within
// the radius (max norm, strict); for any data no index is out of range or
// listed twice.
#include <algorithm>

#include "chaosbox.h"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(0, 60), m = in.range(1, 4), nb = in.range(1, 12);
    const bool finite = in.flag();
    const double radius = in.range(1, 40) / 8.0;
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    for (auto& v : x) v = finite ? in.value(true) : in.anyValue();
    std::vector<int> boxStart(static_cast<std::size_t>(nb) * nb + 1, -7), boxed(n + 1, -7);
    boxAssistant(x.data(), &n, &m, &radius, &nb, boxStart.data(), boxed.data());
    std::vector<int> list(n + 1);
    for (int i = 0; i < n; ++i) {
        int count = -1;
        neighbourSearchFromBoxes(x.data(), &i, &n, &m, &radius, &nb, boxStart.data(), boxed.data(),
                                 list.data(), &count);
        FUZZ_CHECK(count >= 0 && count <= n - 1);
        std::vector<int> got(list.begin(), list.begin() + count);
        std::sort(got.begin(), got.end());
        FUZZ_CHECK(std::adjacent_find(got.begin(), got.end()) == got.end());
        for (int j : got) FUZZ_CHECK(j >= 0 && j < n && j != i);
        if (!finite) continue;
        std::vector<int> want;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            bool within = true;
            for (int c = 0; c < m && within; ++c)
                within = std::fabs(x[i + c * n] - x[j + c * n]) < radius;
            if (within) want.push_back(j);
        }
        FUZZ_CHECK(got == want);
    }
    // A reference outside the vectors lists nothing.
    int outside = n, count = -1;
    neighbourSearchFromBoxes(x.data(), &outside, &n, &m, &radius, &nb, boxStart.data(),
                             boxed.data(), list.data(), &count);
    FUZZ_CHECK(count == 0);
    return 0;
}
