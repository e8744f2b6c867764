// Average mutual information from equal-width histograms (Fraser & Swinney
// 1986) and the autocorrelation function, many lags per sweep over the series.
#include "fp_contract.hpp"
#include "mutual_information.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace chaosbox::embedding {

int equalWidthBin(double x, double lo, double width, int bins) noexcept {
    const double v = (x - lo) / width;
    // Compared before converting, so that the conversion is always in range.
    if (v != v) return x == lo ? 0 : bins - 1;
    if (!(v < static_cast<double>(bins))) return bins - 1;
    if (!(v >= 1.0)) return 0;
    return static_cast<int>(v);  // 1 <= v < bins: truncation toward zero
}

MutualInformation::MutualInformation(const double* x, int n, int bins, int maxLag)
    : n_(n), bins_(bins), maxLag_(maxLag),
      bin_(static_cast<std::size_t>(n)), column_(static_cast<std::size_t>(n)) {
    double lo = x[0], hi = x[0];
    for (int t = 1; t < n; ++t) {
        lo = std::min(lo, x[t]);
        hi = std::max(hi, x[t]);
    }
    const double width = (hi - lo) / static_cast<double>(bins);
    std::vector<char> seen(static_cast<std::size_t>(bins), 0);
    for (int t = 0; t < n; ++t) {
        const int b = equalWidthBin(x[t], lo, width, bins);
        bin_[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(b);
        column_[static_cast<std::size_t>(t)] = b * bins;  // < kMaxBins^2: no overflow
        seen[static_cast<std::size_t>(b)] = 1;
    }
    occupied_ = static_cast<int>(std::count(seen.begin(), seen.end(), 1));
    const std::size_t perLag = cells() * sizeof(std::int32_t);
    group_ = static_cast<int>(std::max<std::size_t>(1, kGroupBytes / perLag));
    group_ = std::min(group_, maxLag_ + 1);
}

void MutualInformation::countLags(int from, int to, std::int32_t* tables, double* out) const {
    const std::size_t size = cells();
    const int lags = to - from;
    std::fill(tables, tables + static_cast<std::size_t>(lags) * size, 0);
    const std::uint16_t* bin = bin_.data();
    const std::int32_t* column = column_.data();
    // Every lag of the group has a pair at t while t + (to - 1) < N; past
    // that, the longer lags drop out one by one.
    const int full = n_ - (to - 1);
    // The lags are the inner loop: successive increments go to different
    // tables, so a run of equal pairs (a slowly varying series) does not
    // chain every increment on the previous one.
    for (int t = 0; t < full; ++t) {
        const std::int32_t* col = column + t + from;
        std::int32_t* h = tables + bin[t];
        for (int l = 0; l < lags; ++l, h += size) ++h[col[l]];
    }
    for (int t = std::max(full, 0); t < n_ - from; ++t) {
        const int top = std::min(lags, n_ - t - from);  // lags with t + lag < N
        const std::int32_t* col = column + t + from;
        std::int32_t* h = tables + bin[t];
        for (int l = 0; l < top; ++l, h += size) ++h[col[l]];
    }
    for (int l = 0; l < lags; ++l)
        out[from + l] = fromTable(tables + static_cast<std::size_t>(l) * size, bins_);
}

double MutualInformation::fromTable(const std::int32_t* table, int bins) {
    // The sums are those of R's sum() (a long double accumulator, in index
    // order, rounded once), of v * log(v) over the positive entries.
    const std::size_t B = static_cast<std::size_t>(bins);
    long double joint = 0.0L, rows = 0.0L, columns = 0.0L;
    std::int64_t total = 0;
    for (std::size_t b = 0; b < B; ++b) {
        std::int64_t columnSum = 0;
        for (std::size_t a = 0; a < B; ++a) {
            const std::int32_t v = table[a + B * b];
            if (v > 0) {
                const double d = static_cast<double>(v);
                joint += static_cast<long double>(d * std::log(d));
            }
            columnSum += v;
        }
        total += columnSum;
        if (columnSum > 0) {
            const double d = static_cast<double>(columnSum);
            columns += static_cast<long double>(d * std::log(d));
        }
    }
    if (total == 0) return 0.0;
    for (std::size_t a = 0; a < B; ++a) {
        std::int64_t rowSum = 0;
        for (std::size_t b = 0; b < B; ++b) rowSum += table[a + B * b];
        if (rowSum > 0) {
            const double d = static_cast<double>(rowSum);
            rows += static_cast<long double>(d * std::log(d));
        }
    }
    const double T = static_cast<double>(total);
    // Left to right, in double: ((joint - rows) - columns) / T + ln T.
    const double difference = static_cast<double>(joint) - static_cast<double>(rows);
    return (difference - static_cast<double>(columns)) / T + std::log(T);
}

Autocorrelation::Autocorrelation(const double* x, int n, int maxLag)
    : n_(n), maxLag_(maxLag), centred_(static_cast<std::size_t>(n)) {
    // The mean as R's mean() takes it: a long double sum, then one correction
    // pass over the residuals.
    long double s = 0.0L;
    for (int t = 0; t < n; ++t) s += x[t];
    s /= n;
    if (std::isfinite(static_cast<double>(s))) {
        long double r = 0.0L;
        for (int t = 0; t < n; ++t) r += x[t] - s;
        s += r / n;
    }
    mean_ = static_cast<double>(s);
    for (int t = 0; t < n; ++t) centred_[static_cast<std::size_t>(t)] = x[t] - mean_;
}

void Autocorrelation::countGroup(int g, double* sums) const {
    const int from = g * kGroup;
    const int to = std::min(from + kGroup, maxLag_ + 1);
    const double* v = centred_.data();
    for (int k = from; k < to; ++k) sums[k] = 0.0;
    // Blocks of t at fixed boundaries, each lag's block sum added in
    // ascending order of blocks: the value of a lag is the same whatever the
    // group. The block stays in cache while all lags of the group read it.
    for (int t0 = 0; t0 < n_; t0 += kBlock) {
        const int t1 = std::min(t0 + kBlock, n_);
        for (int k = from; k < to; ++k) {
            const int end = std::min(t1, n_ - k);
            if (end <= t0) break;  // longer lags have no pair in this block either
            // Four interleaved partial sums, combined in a fixed order.
            double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
            int t = t0;
            for (; t + 4 <= end; t += 4) {
                a0 += v[t] * v[t + k];
                a1 += v[t + 1] * v[t + 1 + k];
                a2 += v[t + 2] * v[t + 2 + k];
                a3 += v[t + 3] * v[t + 3 + k];
            }
            for (; t < end; ++t) a0 += v[t] * v[t + k];
            sums[k] += (a0 + a1) + (a2 + a3);
        }
    }
}

void Autocorrelation::finish(double* sums) const {
    const double c0 = sums[0];
    for (int k = 0; k <= maxLag_; ++k) sums[k] = sums[k] / c0;
}

}  // namespace chaosbox::embedding
