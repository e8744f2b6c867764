// Streaming recurrence quantification: line histograms of a recurrence plot
// swept row by row in bands, diagonal runs carried from row to row and joined
// across band edges (Zbilut and Webber 1992; Marwan et al. 2007 for the
// vertical and white vertical lines).
#include "fp_contract.hpp"
#include "streaming.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "histograms.hpp"

namespace chaosbox::recurrence {

namespace {

inline void countLine(int length, int minLength, int* histogram) noexcept {
    if (length >= minLength) saturatingIncrement(histogram[length - 1]);
}

inline void addSaturating(int& into, int value) noexcept {
    const std::int64_t s = static_cast<std::int64_t>(into) + value;
    into = s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

}  // namespace

double vectorDistance(const double* x, std::ptrdiff_t n, int m, int i, int j,
                      Norm norm) noexcept {
    // The summation order is part of the result: coordinate 0 first.
    double s = 0.0;
    switch (norm) {
        case Norm::maximum:
            for (int c = 0; c < m; ++c) {
                const double d = std::fabs(x[i + c * n] - x[j + c * n]);
                if (d > s) s = d;
            }
            return s;
        case Norm::euclidean:
            for (int c = 0; c < m; ++c) {
                const double d = x[i + c * n] - x[j + c * n];
                s += d * d;
            }
            return std::sqrt(s);
        case Norm::manhattan:
            for (int c = 0; c < m; ++c) s += std::fabs(x[i + c * n] - x[j + c * n]);
            return s;
    }
    return s;
}

void sortRuns(int* a, int n, int* tmp) noexcept {
    if (n < 2) return;
    int bounds[64];
    int runs = 0;
    bounds[runs++] = 0;
    for (int p = 1; p < n; ++p) {
        if (a[p] < a[p - 1]) {
            if (runs == 63) {  // not the few runs of a grid search: sort outright
                std::sort(a, a + n);
                return;
            }
            bounds[runs++] = p;
        }
    }
    bounds[runs] = n;
    int* from = a;
    int* to = tmp;
    while (runs > 1) {
        int merged = 0;
        for (int r = 0; r < runs; r += 2) {
            const int lo = bounds[r], mid = bounds[std::min(r + 1, runs)],
                      hi = bounds[std::min(r + 2, runs)];
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo);
            bounds[merged++] = lo;
        }
        bounds[merged] = n;
        runs = merged;
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

StreamWorker::StreamWorker(int vectorCount)
    : vertical(static_cast<std::size_t>(vectorCount)),
      diagonal(static_cast<std::size_t>(vectorCount)),
      recurrence(static_cast<std::size_t>(vectorCount)),
      white(static_cast<std::size_t>(vectorCount)) {
    const std::size_t n = static_cast<std::size_t>(vectorCount > 0 ? vectorCount : 1);
    row_.reset(new int[n]);
    bits_.assign(n / 64 + 1, 0);
    words_.assign(bits_.size() / 64 + 1, 0);
    previousJ_.reset(new int[n]);
    previousLength_.reset(new int[n]);
    currentJ_.reset(new int[n]);
    currentLength_.reset(new int[n]);
    previousFirst_.reset(new char[n]);
    currentFirst_.reset(new char[n]);
}

RecurrenceStream::RecurrenceStream(const double* x, int vectorCount, int embeddingDim,
                                   const StreamSettings& settings)
    : x_(x), n_(vectorCount), m_(embeddingDim), settings_(settings),
      grid_(x, vectorCount, embeddingDim, settings.boxesPerSide, nullptr,
            neighbours::BoxGrid::subdivides(settings.radius) ? 2 : 1) {
    if (settings_.theilerWindow < 1) settings_.theilerWindow = 1;
    grid_.build(settings_.radius);
}

namespace {

// The recurrence test of one candidate in norm N, on m consecutive
// coordinates (M > 0: m fixed at compile time). The Euclidean test compares
// squared sums with r^2 and takes the square root only when the sum lies
// within a relative 1e-12 of r^2, where rounding could decide: sqrt is
// correctly rounded and monotone, so the answer is always that of
// sqrt(sum) < r, the test vectorDistance gives.
template <Norm N, int M>
inline bool recurs(const double* a, const double* b, int m, double r, double rr) noexcept {
    const int count = M > 0 ? M : m;
    double s = 0.0;
    for (int c = 0; c < count; ++c) {
        const double d = a[c] - b[c];
        if constexpr (N == Norm::maximum) {
            const double ad = d < 0.0 ? -d : d;
            s = ad > s ? ad : s;
        } else if constexpr (N == Norm::euclidean) {
            s += d * d;
        } else {
            s += d < 0.0 ? -d : d;
        }
    }
    if constexpr (N == Norm::euclidean) {
        // (Below 1e-280, r^2 loses precision to underflow: the square root always.)
        const bool safe = rr > 1e-280;
        const bool inside = safe & (s < rr * (1.0 - 1e-12));
        const bool outside = safe & (s > rr * (1.0 + 1e-12));
        if (!(inside | outside)) return std::sqrt(s) < r;  // rare: no branch per candidate
        return inside;
    }
    return s < r;
}

// Scans the grid's boxes around vector i (its own box table, permutation and
// box-ordered coordinates, read through the grid's public accessors) and sets
// the bit of every vector j that recurs with i and has |i - j| >= w. The
// candidates of a box lie in consecutive memory, so every norm is tested in
// the one pass. Returns how many bits were set.
template <Norm N, int M>
int scanRow(const neighbours::BoxGrid& grid, int i, int w, double r, std::uint64_t* bits,
            std::uint64_t* words) noexcept {
    const int m = grid.embeddingDim();
    const double rr = r * r;
    int boxes[neighbours::kMaxBoxes];
    const int boxCount = grid.boxesOf(i, boxes);
    const int* start = grid.boxStart();
    const int* points = grid.boxedPoints();
    const double* reference = grid.packedRow(grid.positionOf(i));
    int kept = 0;
    for (int b = 0; b < boxCount; ++b) {
        const int k = boxes[b];
        // The bounds in locals: the stores into the bitmap could otherwise
        // alias the box table and force a reload per candidate.
        const int first = start[k], end = start[k + 1];
        for (int p = first; p < end; ++p) {
            const int j = points[p];
            const int separation = j > i ? j - i : i - j;
            // Without a branch on the test: about half of the candidates fail.
            const bool keep = (separation >= w) & recurs<N, M>(reference, grid.packedRow(p), m, r, rr);
            const unsigned u = static_cast<unsigned>(j);
            bits[u >> 6] |= static_cast<std::uint64_t>(keep) << (u & 63);
            words[u >> 12] |= static_cast<std::uint64_t>(keep) << ((u >> 6) & 63);
            kept += keep ? 1 : 0;
        }
    }
    return kept;
}

template <Norm N>
int scanRowOf(const neighbours::BoxGrid& grid, int i, int w, double r, std::uint64_t* bits,
              std::uint64_t* words) noexcept {
    switch (grid.embeddingDim()) {
        case 1: return scanRow<N, 1>(grid, i, w, r, bits, words);
        case 2: return scanRow<N, 2>(grid, i, w, r, bits, words);
        case 3: return scanRow<N, 3>(grid, i, w, r, bits, words);
        case 4: return scanRow<N, 4>(grid, i, w, r, bits, words);
        default: return scanRow<N, 0>(grid, i, w, r, bits, words);
    }
}

}  // namespace

int RecurrenceStream::row(int i, int* out, StreamWorker& worker) const noexcept {
    std::uint64_t* bits = worker.bits_.data();
    std::uint64_t* words = worker.words_.data();
    const int w = settings_.theilerWindow;
    const double r = settings_.radius;
    int kept = 0;
    switch (settings_.norm) {
        case Norm::maximum: kept = scanRowOf<Norm::maximum>(grid_, i, w, r, bits, words); break;
        case Norm::euclidean: kept = scanRowOf<Norm::euclidean>(grid_, i, w, r, bits, words); break;
        case Norm::manhattan: kept = scanRowOf<Norm::manhattan>(grid_, i, w, r, bits, words); break;
    }
    // Reading the bitmap back gives the row in ascending order, in time linear
    // in its length plus N / 4096 words, and leaves it clear for the next row.
    int k = 0;
    if (kept > 0) {
        const std::size_t top = worker.words_.size();
        for (std::size_t a = 0; a < top; ++a) {
            std::uint64_t summary = words[a];
            if (summary == 0) continue;
            words[a] = 0;
            while (summary != 0) {
                const std::size_t word = a * 64 + static_cast<std::size_t>(__builtin_ctzll(summary));
                summary &= summary - 1;
                std::uint64_t b = bits[word];
                bits[word] = 0;
                while (b != 0) {
                    out[k++] = static_cast<int>(word * 64 + static_cast<std::size_t>(__builtin_ctzll(b)));
                    b &= b - 1;
                }
            }
        }
    }
    return k;
}

BandEdges RecurrenceStream::countBand(int from, int to, StreamWorker& worker) const {
    BandEdges edges;
    edges.from = from;
    edges.to = to;
    const int minV = settings_.minVertical, minD = settings_.minDiagonal;
    int* row = worker.row_.get();
    int* previousJ = worker.previousJ_.get();
    int* previousLength = worker.previousLength_.get();
    char* previousFirst = worker.previousFirst_.get();
    int* currentJ = worker.currentJ_.get();
    int* currentLength = worker.currentLength_.get();
    char* currentFirst = worker.currentFirst_.get();
    int* vertical = worker.vertical.data();
    int* diagonal = worker.diagonal.data();
    int* recurrence = worker.recurrence.data();
    int* white = worker.white.data();
    int previousCount = 0;  // upper-half points of row i-1 (none before the band)

    // A run of row i-1 that does not go on into row i ends there.
    auto close = [&](int i, int p) {
        const int length = previousLength[p];
        if (previousFirst[p] != 0)
            edges.closedFromFirst.emplace_back(previousJ[p] - (i - 1), length);
        else
            countLine(length, minD, diagonal);
    };

    for (int i = from; i < to; ++i) {
        const int count = this->row(i, row, worker);
        worker.points += count;
        // Column i of a symmetric plot is row i: its vertical lines are runs
        // of consecutive indices, its white vertical lines the gaps between
        // consecutive recurrences (the gaps before the first and after the
        // last recurrence are cut by the plot's border and not counted).
        int run = 0;
        for (int c = 0; c < count; ++c) {
            if (c > 0 && row[c] == row[c - 1] + 1) {
                ++run;
            } else {
                if (c > 0) countLine(row[c] - row[c - 1] - 1, 1, white);
                if (run > 0) countLine(run, minV, vertical);
                run = 1;
            }
        }
        if (run > 0) countLine(run, minV, vertical);

        // Upper half: point (i, j) continues the run of (i-1, j-1) when row
        // i-1 holds j-1. Both rows are ascending, so one merge walk pairs them.
        int c = static_cast<int>(std::upper_bound(row, row + count, i) - row);
        int p = 0, k = 0;
        for (; c < count; ++c) {
            const int j = row[c];
            saturatingIncrement(recurrence[j - i - 1]);
            while (p < previousCount && previousJ[p] < j - 1) close(i, p++);
            currentJ[k] = j;
            if (p < previousCount && previousJ[p] == j - 1) {
                currentLength[k] = previousLength[p] + 1;
                currentFirst[k] = previousFirst[p];
                ++p;
            } else {
                currentLength[k] = 1;
                currentFirst[k] = i == from ? 1 : 0;
            }
            ++k;
        }
        while (p < previousCount) close(i, p++);
        std::swap(previousJ, currentJ);
        std::swap(previousLength, currentLength);
        std::swap(previousFirst, currentFirst);
        previousCount = k;
    }
    // The runs open on the last row go to the merge, ascending in d.
    std::sort(edges.closedFromFirst.begin(), edges.closedFromFirst.end());
    edges.openDiagonal.resize(static_cast<std::size_t>(previousCount));
    edges.openLength.resize(static_cast<std::size_t>(previousCount));
    edges.openFromFirst.resize(static_cast<std::size_t>(previousCount));
    for (int q = 0; q < previousCount; ++q) {
        edges.openDiagonal[static_cast<std::size_t>(q)] = previousJ[q] - (to - 1);
        edges.openLength[static_cast<std::size_t>(q)] = previousLength[q];
        edges.openFromFirst[static_cast<std::size_t>(q)] = previousFirst[q];
    }
    return edges;
}

BandMerger::BandMerger(int vectorCount, int minDiagonal)
    : n_(vectorCount), minDiagonal_(minDiagonal),
      diagonal_(static_cast<std::size_t>(vectorCount > 0 ? vectorCount : 1)) {}

void BandMerger::count(int length) noexcept { countLine(length, minDiagonal_, diagonal_.data()); }

void BandMerger::add(const BandEdges& band) {
    // carry_ holds the runs open on row band.from - 1. A run of the band that
    // starts on its first row continues the carried run of its diagonal, if
    // any; a carried run with no such continuation ended on row from - 1.
    const auto& closed = band.closedFromFirst;
    std::vector<int> length(band.openLength);
    std::size_t q = 0, o = 0;
    for (const auto& [d, carried] : carry_) {
        while (q < closed.size() && closed[q].first < d) count(closed[q++].second);
        if (q < closed.size() && closed[q].first == d) {
            count(carried + closed[q++].second);
            continue;
        }
        while (o < band.openDiagonal.size() && band.openDiagonal[o] < d) ++o;
        if (o < band.openDiagonal.size() && band.openDiagonal[o] == d && band.openFromFirst[o]) {
            length[o] += carried;
            continue;
        }
        count(carried);
    }
    while (q < closed.size()) count(closed[q++].second);
    nextCarry_.clear();
    for (std::size_t k = 0; k < length.size(); ++k)
        nextCarry_.emplace_back(band.openDiagonal[k], length[k]);
    std::swap(carry_, nextCarry_);
    next_ = band.to;
}

void BandMerger::finish() {
    for (const auto& run : carry_) count(run.second);
    carry_.clear();
}

std::int64_t finishHistograms(int vectorCount, const std::vector<StreamWorker*>& workers,
                              const BandMerger& merger, int* vertical, int* diagonal,
                              int* recurrence, int* white) noexcept {
    const int n = vectorCount;
    if (n <= 0) return 0;
    std::fill(vertical, vertical + n, 0);
    std::fill(recurrence, recurrence + n, 0);
    std::fill(white, white + n, 0);
    std::copy(merger.diagonal(), merger.diagonal() + n, diagonal);
    std::int64_t points = 0;
    for (const StreamWorker* w : workers) {
        points += w->points;
        for (int k = 0; k < n; ++k) {
            addSaturating(vertical[k], w->vertical.data()[k]);
            addSaturating(diagonal[k], w->diagonal.data()[k]);
            addSaturating(recurrence[k], w->recurrence.data()[k]);
            addSaturating(white[k], w->white.data()[k]);
        }
    }
    completeDiagonalHistograms(n, diagonal, recurrence);
    return points;
}

std::int64_t streamHistograms(const RecurrenceStream& stream, int bandRows, int* vertical,
                              int* diagonal, int* recurrence, int* white) {
    const int n = stream.vectorCount();
    if (bandRows < 1) bandRows = 1;
    StreamWorker worker(n);
    BandMerger merger(n, stream.settings().minDiagonal);
    for (int from = 0; from < n; from += bandRows) {
        const int to = n - from > bandRows ? from + bandRows : n;
        merger.add(stream.countBand(from, to, worker));
    }
    merger.finish();
    return finishHistograms(n, {&worker}, merger, vertical, diagonal, recurrence, white);
}

DistanceCells::DistanceCells(double lo, double hi, int cells)
    : edges(static_cast<std::size_t>(cells) + 1),
      counts(static_cast<std::size_t>(cells) + 1, 0),
      lowest(static_cast<std::size_t>(cells) + 1, HUGE_VAL),
      highest(static_cast<std::size_t>(cells) + 1, -HUGE_VAL) {
    const double step = (hi - lo) / cells;
    for (int k = 0; k < cells; ++k) edges[static_cast<std::size_t>(k)] = lo + k * step;
    edges[static_cast<std::size_t>(cells)] = hi;
}

void DistanceCells::add(double distance) noexcept {
    const int cells = static_cast<int>(edges.size()) - 1;
    int k = 0;
    if (distance >= edges[0]) {
        // A first guess from the even spacing, then corrected against the
        // edges themselves so that rounding of the guess cannot misplace it.
        const double step = (edges[static_cast<std::size_t>(cells)] - edges[0]) / cells;
        double guess = step > 0.0 ? std::floor((distance - edges[0]) / step) : 0.0;
        guess = guess < 0.0 ? 0.0 : (guess > cells - 1 ? cells - 1 : guess);
        int e = static_cast<int>(guess);
        while (e > 0 && distance < edges[static_cast<std::size_t>(e)]) --e;
        while (e < cells - 1 && distance >= edges[static_cast<std::size_t>(e) + 1]) ++e;
        k = e + 1;
    }
    const std::size_t at = static_cast<std::size_t>(k);
    ++counts[at];
    if (distance < lowest[at]) lowest[at] = distance;
    if (distance > highest[at]) highest[at] = distance;
}

void DistanceCells::merge(const DistanceCells& other) noexcept {
    for (std::size_t k = 0; k < counts.size(); ++k) {
        counts[k] += other.counts[k];
        lowest[k] = std::min(lowest[k], other.lowest[k]);
        highest[k] = std::max(highest[k], other.highest[k]);
    }
}

}  // namespace chaosbox::recurrence
