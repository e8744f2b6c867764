// Average mutual information between x(t) and x(t + lag) from equal-width
// histograms (Fraser & Swinney 1986), and the autocorrelation function, for
// many lags in one sweep over the series.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chaosbox::embedding {

// Equal-width bin of a sample: trunc((x - lo) / width) with width =
// (hi - lo) / bins, the quotient first, capped at bins - 1 (the maximum and
// rounding at the top edge) and at 0 below. A quotient that is NaN (a zero or
// infinite width) gives bin 0 for x == lo and bins - 1 otherwise.
int equalWidthBin(double x, double lo, double width, int bins) noexcept;

// The mutual-information engine. plan (the constructor): bins every sample;
// count (countLags): the bins x bins tables of the pairs (x[t], x[t + lag]),
// t = 0 .. N - 1 - lag, for a range of lags in one sweep over t; finish
// (fromTable): the mutual information of one table. The tables are integer
// counts, so any split of the lags gives the same values.
class MutualInformation {
public:
    // Lag tables of one group take at most this many bytes (kept near L2).
    static constexpr std::size_t kGroupBytes = std::size_t{1} << 18;
    // Largest number of bins.
    static constexpr int kMaxBins = 1000;

    // Requires n >= 1, 2 <= bins <= kMaxBins, 0 <= maxLag < n and x finite.
    // Throws std::bad_alloc when the bins cannot be stored.
    MutualInformation(const double* x, int n, int bins, int maxLag);

    int bins() const { return bins_; }
    int maxLag() const { return maxLag_; }
    // Number of distinct bins the samples occupy.
    int occupiedBins() const { return occupied_; }
    // Lags counted together in one group (at least 1).
    int groupSize() const { return group_; }
    // Number of groups of groupSize() consecutive lags covering 0 .. maxLag.
    int groupCount() const { return (maxLag_ + group_) / group_; }

    // Scratch of one worker: the tables of one group.
    std::vector<std::int32_t> scratch() const {
        return std::vector<std::int32_t>(static_cast<std::size_t>(group_) * cells());
    }

    // Mutual information (nats) of lags from .. to - 1 (0 <= from < to <=
    // maxLag + 1, to - from <= groupSize()) into out[lag]; `tables` is a
    // scratch() of this engine.
    void countLags(int from, int to, std::int32_t* tables, double* out) const;

    // The group g of lags: from g * groupSize() to the next or maxLag + 1.
    void countGroup(int g, std::int32_t* tables, double* out) const {
        const int from = g * group_;
        const int to = from + group_ < maxLag_ + 1 ? from + group_ : maxLag_ + 1;
        countLags(from, to, tables, out);
    }

    // I = (sum n_ab ln n_ab - sum n_a ln n_a - sum n_b ln n_b) / T + ln T of a
    // bins x bins table (n_ab at a + bins * b: a the bin of x[t], b of
    // x[t + lag]), with n_a, n_b its margins and T its total. Each sum is
    // accumulated in long double in column-major order of the table and
    // rounded once, so that the value is that of the same expression
    // evaluated by R on the same counts. 0 for an empty table.
    static double fromTable(const std::int32_t* table, int bins);

private:
    std::size_t cells() const { return static_cast<std::size_t>(bins_) * bins_; }

    int n_, bins_, maxLag_, group_;
    int occupied_ = 0;
    std::vector<std::uint16_t> bin_;       // bin of every sample
    std::vector<std::int32_t> column_;  // bins * bin of every sample: its column in a table
};

// The autocorrelation engine: r(k) = c(k) / c(0), c(k) = sum over t of
// (x_t - m)(x_{t+k} - m), t = 0 .. N - 1 - k, m the mean (the biased
// estimator of acf()). Lags are computed in groups, each in blocks of t whose
// partial sums are added in ascending order, so a lag's value does not depend
// on the group it is computed in.
class Autocorrelation {
public:
    static constexpr int kGroup = 16;   // lags per group
    static constexpr int kBlock = 2048; // samples per partial sum

    // Requires n >= 2, 0 <= maxLag < n and x finite, not constant. Throws
    // std::bad_alloc when the centred series cannot be stored.
    Autocorrelation(const double* x, int n, int maxLag);

    int maxLag() const { return maxLag_; }
    int groupCount() const { return (maxLag_ + kGroup) / kGroup; }
    double mean() const { return mean_; }

    // c(k) for the lags of group g into sums[k].
    void countGroup(int g, double* sums) const;

    // r(k) = sums[k] / sums[0] for k = 0 .. maxLag, in place.
    void finish(double* sums) const;

private:
    int n_, maxLag_;
    double mean_;
    std::vector<double> centred_;
};

}  // namespace chaosbox::embedding
