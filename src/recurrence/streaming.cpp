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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "histograms.hpp"

namespace chaosbox::recurrence {

namespace {

inline void countLine(int length, int minLength, int* histogram) noexcept {
    if (length >= minLength) saturatingIncrement(histogram[length - 1]);
}

// The set bits of a word, without a table and without a library call: the
// package is built for the baseline of each platform, where the builtin
// becomes a call into the compiler's runtime; GCC and Clang recognise this
// form and emit the popcount instruction where the target has one. The same
// count on every CPU.
inline int bitCount(std::uint64_t x) noexcept {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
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

StreamWorker::Runs::Runs(std::size_t size)
    : previousKey(new int[size]), previousLength(new int[size]), currentKey(new int[size]),
      currentLength(new int[size]), previousFirst(new char[size]), currentFirst(new char[size]) {}

StreamWorker::StreamWorker(const RecurrenceStream& stream)
    : vertical(static_cast<std::size_t>(stream.lineSize())),
      diagonal(static_cast<std::size_t>(stream.lineSize())),
      recurrence(static_cast<std::size_t>(stream.recurrenceSize())),
      white(static_cast<std::size_t>(stream.lineSize())),
      diagonalRuns_(static_cast<std::size_t>(stream.columnCount())),
      verticalRuns_(stream.symmetric() ? 1 : static_cast<std::size_t>(stream.columnCount())),
      columnFirst_(stream.symmetric() ? 1 : static_cast<std::size_t>(stream.columnCount())),
      columnLast_(stream.symmetric() ? 1 : static_cast<std::size_t>(stream.columnCount())),
      columnState_(stream.countsHalves() ? static_cast<std::size_t>(stream.columnCount()) : 1) {
    const std::size_t n = static_cast<std::size_t>(stream.columnCount());
    row_.reset(new int[n]);
    keys_.reset(new int[n]);
    bits_.assign(n / 64 + 1, 0);
    words_.assign(bits_.size() / 64 + 1, 0);
    if (stream.settings().kind == PlotKind::recurrence) {
        previousBits_.assign(bits_.size(), 0);
        begunWords_.assign(bits_.size(), 0);
        endedWords_.assign(bits_.size(), 0);
        diagonalStart_.reset(new int[n > 0 ? n : 1]);
        // A row has at most n/2 + 1 runs; a group of 64 words at most 4096
        // diagonal events of each kind.
        runStarts_.reset(new int[n / 2 + 16]);
        runEnds_.reset(new int[n / 2 + 16]);
        begunAt_.reset(new int[4096 + 16]);
        endedAt_.reset(new int[4096 + 16]);
        columnBegunWords_.assign(bits_.size(), 0);
        columnEndedWords_.assign(bits_.size(), 0);
    }
}

double streamWorkerBytes(int rows, int columns, PlotKind kind) noexcept {
    // The sizes StreamWorker's constructor obtains, every page counted.
    const double n = columns, lines = rows > columns ? rows : columns;
    const double recurrence = kind == PlotKind::cross ? double(rows) + columns - 1 : rows;
    const double words = std::floor(n / 64) + 1, summary = std::floor(words / 64) + 1;
    double bytes = 4.0 * (3 * lines + recurrence);          // the four histograms
    bytes += 2 * 4.0 * n;                                   // row and keys
    bytes += 8.0 * (words + summary);                       // bitmap and summary
    bytes += 18 * n;                                        // diagonal runs (4 ints, 2 chars)
    if (kind == PlotKind::cross) bytes += 18 * n;           // vertical runs
    if (kind == PlotKind::cross) bytes += 3 * 4.0 * n;      // column first, last, touched
    if (kind == PlotKind::recurrence) {
        bytes += 5 * 8.0 * words;                           // previous row, event words
        bytes += 4.0 * n + 4.0 * (n + 32) + 8.0 * 4112;     // diagonal starts, runs, events
        bytes += 4.0 * n + 12.0 * n;                        // halves: column states, spans
    }
    return bytes;
}

double streamPlanBytes(int columns, int m, int boxesPerSide) noexcept {
    // The grid's box table, permutation, positions and packed coordinates.
    return 4.0 * (double(boxesPerSide) * boxesPerSide + 1) + 8.0 * columns +
           8.0 * double(columns) * m;
}

RecurrenceStream::RecurrenceStream(const double* x, int nx, int mx,
                                   const StreamSettings& settings, const double* y, int ny,
                                   int my)
    : x_(x), n_(nx), m_(mx), y_(y), ny_(ny), my_(my),
      cols_(settings.kind == PlotKind::cross ? ny : nx),
      subdivision_(neighbours::BoxGrid::subdivides(settings.radius) ? 2 : 1), settings_(settings),
      grid_(settings.kind == PlotKind::cross ? y : x, cols_,
            settings.kind == PlotKind::cross ? my : mx, settings.boxesPerSide, nullptr,
            subdivision_) {
    if (settings_.theilerWindow < (symmetric() ? 1 : 0)) settings_.theilerWindow = symmetric() ? 1 : 0;
    grid_.build(settings_.radius);
    if (settings_.kind != PlotKind::recurrence) return;
    if (settings_.counting == StreamSettings::Counting::halves) {
        halves_ = true;
    } else if (settings_.counting == StreamSettings::Counting::automatic &&
               settings_.halvesAllowed) {
        // The same rule as the band-by-band choice of countBand (candidates
        // in at least a quarter of the bitmap's words), on the mean of 64
        // rows spread over the plot: the halves' edges join only with edges
        // counted the same way, so the choice is made once for the plot.
        const int samples = n_ < 64 ? n_ : 64;
        const int* begin = grid_.boxStart();
        std::int64_t candidates = 0;
        for (int s = 0; s < samples; ++s) {
            const int i = static_cast<int>(static_cast<std::int64_t>(s) * n_ / samples);
            int boxes[neighbours::kMaxBoxesAround];
            const int count = grid_.boxesOf(i, boxes);
            for (int b = 0; b < count; ++b) candidates += begin[boxes[b] + 1] - begin[boxes[b]];
        }
        const std::int64_t words = n_ / 64 + 1;
        halves_ = candidates * 4 >= words * samples;
    }
}

double RecurrenceStream::crossDistance(int i, int j) const noexcept {
    // Coordinates of x_i and y_j, both column-major, in coordinate order.
    double s = 0.0;
    for (int c = 0; c < m_; ++c) {
        const double d = x_[i + static_cast<std::ptrdiff_t>(c) * n_] -
                         y_[j + static_cast<std::ptrdiff_t>(c) * ny_];
        if (settings_.norm == Norm::maximum) {
            const double a = std::fabs(d);
            if (a > s) s = a;
        } else if (settings_.norm == Norm::euclidean) {
            s += d * d;
        } else {
            s += std::fabs(d);
        }
    }
    return settings_.norm == Norm::euclidean ? std::sqrt(s) : s;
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
        // fabs clears the sign bit: a conditional negation compiles to a
        // branch on the sign of d, mispredicted on about half the candidates.
        if constexpr (N == Norm::maximum) {
            const double ad = std::fabs(d);
            s = ad > s ? ad : s;
        } else if constexpr (N == Norm::euclidean) {
            s += d * d;
        } else {
            s += std::fabs(d);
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
// the one pass. With Summary, the bit of each word that receives a point is
// set in words as well (a sparse row is then read back without visiting every
// word). Returns how many bits were set.
template <Norm N, int M, bool Summary>
int scanRow(const neighbours::BoxGrid& grid, int i, const double* reference, const int* boxes,
            int boxCount, int w, double r, std::uint64_t* bits, std::uint64_t* words) noexcept {
    const int m = grid.embeddingDim();
    const double rr = r * r;
    const int* start = grid.boxStart();
    const int* points = grid.boxedPoints();
    // |i - j| >= w as one unsigned comparison in 64 bits: j - i + (w - 1)
    // lies in [0, 2w - 2] inside the window and wraps to above 2^63 below it;
    // a window of 0 keeps every pair.
    const std::int64_t shift = static_cast<std::int64_t>(w) - 1 - i;
    const std::uint64_t limit = w > 0 ? 2 * static_cast<std::uint64_t>(w) - 1 : 0;
    int kept = 0;
    for (int b = 0; b < boxCount; ++b) {
        const int k = boxes[b];
        // The bounds in locals: the stores into the bitmap could otherwise
        // alias the box table and force a reload per candidate.
        const int first = start[k], end = start[k + 1];
        for (int p = first; p < end; ++p) {
            const int j = points[p];
            const unsigned u = static_cast<unsigned>(j);
            // Without a branch on the test: about half of the candidates fail.
            const bool keep = (static_cast<std::uint64_t>(j + shift) >= limit) & recurs<N, M>(reference, grid.packedRow(p), m, r, rr);
            bits[u >> 6] |= static_cast<std::uint64_t>(keep) << (u & 63);
            if constexpr (Summary)
                words[u >> 12] |= static_cast<std::uint64_t>(keep) << ((u >> 6) & 63);
            kept += keep ? 1 : 0;
        }
    }
    return kept;
}

// Reads a row's bitmap back in ascending order into out and clears it. With
// the summary words, in time linear in the row's length plus one step per
// 4096 columns; without, one step per 64 columns.
template <bool Summary>
int readRow(std::uint64_t* bits, std::size_t bitWords, std::uint64_t* words,
            std::size_t summaryWords, int* out, int capacity) noexcept {
    int k = 0;
    if constexpr (Summary) {
        for (std::size_t a = 0; a < summaryWords; ++a) {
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
    } else {
        // Every word is read the same way, empty or not, so that the loop
        // does not branch on the bits: eight positions at a time are written
        // past out[k], the ones beyond the word's count overwritten by the
        // next word (the top bit keeps the count of trailing zeros defined).
        // Within eight entries of the end of out, one position at a time.
        const int room = capacity - 8;
        for (std::size_t word = 0; word < bitWords; ++word) {
            std::uint64_t b = bits[word];
            bits[word] = 0;
            const int count = bitCount(b);
            const int base = static_cast<int>(word * 64);
            if (k + count <= room) {
                int e = k;
                do {
                    for (int t = 0; t < 8; ++t) {
                        out[e + t] = base + __builtin_ctzll(b | (std::uint64_t{1} << 63));
                        b &= b - 1;
                    }
                    e += 8;
                } while (b != 0);
                k += count;
            } else {
                while (b != 0) {
                    out[k++] = base + __builtin_ctzll(b);
                    b &= b - 1;
                }
            }
        }
    }
    return k;
}

// A row whose candidates are at least an eighth of the bitmap's words is
// read back word by word: cheaper than keeping the summary per candidate.
inline bool denseRow(std::int64_t candidates, std::size_t bitWords) noexcept {
    return candidates * 8 >= static_cast<std::int64_t>(bitWords);
}

template <Norm N, int M>
int scanAndRead(const neighbours::BoxGrid& grid, int i, const double* reference, const int* boxes,
                int boxCount, int w, double r, std::uint64_t* bits, std::size_t bitWords,
                std::uint64_t* words, std::size_t summaryWords, int* out) noexcept {
    const int* start = grid.boxStart();
    std::int64_t candidates = 0;
    for (int b = 0; b < boxCount; ++b) candidates += start[boxes[b] + 1] - start[boxes[b]];
    if (denseRow(candidates, bitWords)) {
        if (scanRow<N, M, false>(grid, i, reference, boxes, boxCount, w, r, bits, words) == 0)
            return 0;
        return readRow<false>(bits, bitWords, words, summaryWords, out, grid.vectorCount());
    }
    if (scanRow<N, M, true>(grid, i, reference, boxes, boxCount, w, r, bits, words) == 0) return 0;
    return readRow<true>(bits, bitWords, words, summaryWords, out, grid.vectorCount());
}

template <Norm N>
int scanRowOf(const neighbours::BoxGrid& grid, int i, const double* reference, const int* boxes,
              int boxCount, int w, double r, std::uint64_t* bits, std::size_t bitWords,
              std::uint64_t* words, std::size_t summaryWords, int* out) noexcept {
    switch (grid.embeddingDim()) {
        case 1: return scanAndRead<N, 1>(grid, i, reference, boxes, boxCount, w, r, bits, bitWords, words, summaryWords, out);
        case 2: return scanAndRead<N, 2>(grid, i, reference, boxes, boxCount, w, r, bits, bitWords, words, summaryWords, out);
        case 3: return scanAndRead<N, 3>(grid, i, reference, boxes, boxCount, w, r, bits, bitWords, words, summaryWords, out);
        case 4: return scanAndRead<N, 4>(grid, i, reference, boxes, boxCount, w, r, bits, bitWords, words, summaryWords, out);
        default: return scanAndRead<N, 0>(grid, i, reference, boxes, boxCount, w, r, bits, bitWords, words, summaryWords, out);
    }
}

template <Norm N>
int scanBitsOf(const neighbours::BoxGrid& grid, int i, const double* reference, const int* boxes,
               int boxCount, int w, double r, std::uint64_t* bits) noexcept {
    switch (grid.embeddingDim()) {
        case 1: return scanRow<N, 1, false>(grid, i, reference, boxes, boxCount, w, r, bits, nullptr);
        case 2: return scanRow<N, 2, false>(grid, i, reference, boxes, boxCount, w, r, bits, nullptr);
        case 3: return scanRow<N, 3, false>(grid, i, reference, boxes, boxCount, w, r, bits, nullptr);
        case 4: return scanRow<N, 4, false>(grid, i, reference, boxes, boxCount, w, r, bits, nullptr);
        default: return scanRow<N, 0, false>(grid, i, reference, boxes, boxCount, w, r, bits, nullptr);
    }
}

// scanRow for the upper half: sets the bit of every vector j >= lowest that
// recurs with the reference. A box holds its indices in descending order, so
// those at or above lowest are a prefix of it, found by bisection; the
// candidates below it are never tested.
template <Norm N, int M>
int scanUpperRow(const neighbours::BoxGrid& grid, const double* reference, const int* boxes,
                 int boxCount, int lowest, double r, std::uint64_t* bits) noexcept {
    const int m = grid.embeddingDim();
    const double rr = r * r;
    const int* start = grid.boxStart();
    const int* points = grid.boxedPoints();
    int kept = 0;
    for (int b = 0; b < boxCount; ++b) {
        const int k = boxes[b];
        const int first = start[k];
        const int end = static_cast<int>(
            std::partition_point(points + first, points + start[k + 1],
                                 [lowest](int j) { return j >= lowest; }) -
            points);
        int p = first;
#if defined(__SSE2__)
        // Two candidates at a time in the two lanes of an SSE2 register (the
        // x86-64 baseline): the same operations in the same order as
        // recurs(), lane by lane, so the same answers; a Euclidean sum
        // within the relative 1e-12 of r^2 is settled by recurs() itself.
        if (N != Norm::euclidean || rr > 1e-280) {
            const __m128d sign = _mm_set1_pd(-0.0);
            const __m128d radius = _mm_set1_pd(r);
            const __m128d below = _mm_set1_pd(rr * (1.0 - 1e-12));
            const __m128d above = _mm_set1_pd(rr * (1.0 + 1e-12));
            const int count = M > 0 ? M : m;
            for (; p + 1 < end; p += 2) {
                const double* a = grid.packedRow(p);
                const double* b = grid.packedRow(p + 1);
                __m128d sum = _mm_setzero_pd();
                for (int c = 0; c < count; ++c) {
                    const __m128d pair = _mm_loadh_pd(_mm_load_sd(a + c), b + c);
                    const __m128d d = _mm_sub_pd(_mm_set1_pd(reference[c]), pair);
                    if constexpr (N == Norm::maximum) {
                        sum = _mm_max_pd(_mm_andnot_pd(sign, d), sum);  // |d| > s ? |d| : s
                    } else if constexpr (N == Norm::euclidean) {
                        sum = _mm_add_pd(sum, _mm_mul_pd(d, d));
                    } else {
                        sum = _mm_add_pd(sum, _mm_andnot_pd(sign, d));
                    }
                }
                int keep2;
                if constexpr (N == Norm::euclidean) {
                    const int inside = _mm_movemask_pd(_mm_cmplt_pd(sum, below));
                    const int outside = _mm_movemask_pd(_mm_cmpgt_pd(sum, above));
                    keep2 = inside;
                    if ((inside | outside) != 3) {  // rare: near the radius, or NaN
                        keep2 = (recurs<N, M>(reference, a, m, r, rr) ? 1 : 0) |
                                (recurs<N, M>(reference, b, m, r, rr) ? 2 : 0);
                    }
                } else {
                    keep2 = _mm_movemask_pd(_mm_cmplt_pd(sum, radius));
                }
                const unsigned u = static_cast<unsigned>(points[p]);
                const unsigned v = static_cast<unsigned>(points[p + 1]);
                bits[u >> 6] |= static_cast<std::uint64_t>(keep2 & 1) << (u & 63);
                bits[v >> 6] |= static_cast<std::uint64_t>(keep2 >> 1) << (v & 63);
                kept += (keep2 & 1) + (keep2 >> 1);
            }
        }
#endif
        for (; p < end; ++p) {
            const unsigned u = static_cast<unsigned>(points[p]);
            const bool keep = recurs<N, M>(reference, grid.packedRow(p), m, r, rr);
            bits[u >> 6] |= static_cast<std::uint64_t>(keep) << (u & 63);
            kept += keep ? 1 : 0;
        }
    }
    return kept;
}

template <Norm N>
int scanUpperBitsOf(const neighbours::BoxGrid& grid, const double* reference, const int* boxes,
                    int boxCount, int lowest, double r, std::uint64_t* bits) noexcept {
    switch (grid.embeddingDim()) {
        case 1: return scanUpperRow<N, 1>(grid, reference, boxes, boxCount, lowest, r, bits);
        case 2: return scanUpperRow<N, 2>(grid, reference, boxes, boxCount, lowest, r, bits);
        case 3: return scanUpperRow<N, 3>(grid, reference, boxes, boxCount, lowest, r, bits);
        case 4: return scanUpperRow<N, 4>(grid, reference, boxes, boxCount, lowest, r, bits);
        default: return scanUpperRow<N, 0>(grid, reference, boxes, boxCount, lowest, r, bits);
    }
}

// The joint plot's second test: y_i and y_j closer than r in norm N.
template <Norm N>
inline bool jointRecurs(const double* y, std::ptrdiff_t n, int m, int i, int j, double r) noexcept {
    return vectorDistance(y, n, m, i, j, N) < r;
}

}  // namespace

template <Norm N>
int RecurrenceStream::rowIn(int i, int* out, StreamWorker& worker) const noexcept {
    std::uint64_t* bits = worker.bits_.data();
    std::uint64_t* words = worker.words_.data();
    const std::size_t bitWords = worker.bits_.size(), summaryWords = worker.words_.size();
    const int w = settings_.theilerWindow;
    const double r = settings_.radius;
    int boxes[neighbours::kMaxBoxesAround];
    if (settings_.kind != PlotKind::cross) {
        const int count = grid_.boxesOf(i, boxes);
        return scanRowOf<N>(grid_, i, grid_.packedRow(grid_.positionOf(i)), boxes, count, w, r,
                            bits, bitWords, words, summaryWords, out);
    }
    // A row of x against the grid over y: its boxes from its own first and
    // last coordinate, exactly as the grid keys the vectors of y.
    double reference[64];
    std::vector<double> wide;
    double* q = reference;
    if (m_ > 64) {
        wide.resize(static_cast<std::size_t>(m_));
        q = wide.data();
    }
    for (int c = 0; c < m_; ++c) q[c] = x_[i + static_cast<std::ptrdiff_t>(c) * n_];
    const double side = r / subdivision_;
    const int count = neighbours::boxesAround(neighbours::boxCoordinate(q[0], side),
                                              neighbours::boxCoordinate(q[m_ - 1], side),
                                              grid_.boxesPerSide(), boxes, subdivision_);
    return scanRowOf<N>(grid_, i, q, boxes, count, w, r, bits, bitWords, words, summaryWords,
                        out);
}

template <Norm N>
int RecurrenceStream::rowBitsIn(int i, StreamWorker& worker) const noexcept {
    int boxes[neighbours::kMaxBoxesAround];
    const int count = grid_.boxesOf(i, boxes);
    return scanBitsOf<N>(grid_, i, grid_.packedRow(grid_.positionOf(i)), boxes, count,
                         settings_.theilerWindow, settings_.radius, worker.bits_.data());
}

template <Norm N>
int RecurrenceStream::rowUpperBitsIn(int i, StreamWorker& worker) const noexcept {
    int boxes[neighbours::kMaxBoxesAround];
    const int count = grid_.boxesOf(i, boxes);
    // j >= i + w in 64 bits: past the last vector, nothing is kept.
    const std::int64_t lowest = static_cast<std::int64_t>(i) + settings_.theilerWindow;
    if (lowest >= n_) return 0;
    return scanUpperBitsOf<N>(grid_, grid_.packedRow(grid_.positionOf(i)), boxes, count,
                              static_cast<int>(lowest), settings_.radius, worker.bits_.data());
}

int RecurrenceStream::rowUpperBits(int i, StreamWorker& worker) const noexcept {
    switch (settings_.norm) {
        case Norm::maximum: return rowUpperBitsIn<Norm::maximum>(i, worker);
        case Norm::euclidean: return rowUpperBitsIn<Norm::euclidean>(i, worker);
        case Norm::manhattan: return rowUpperBitsIn<Norm::manhattan>(i, worker);
    }
    return 0;
}

int RecurrenceStream::rowBits(int i, StreamWorker& worker) const noexcept {
    switch (settings_.norm) {
        case Norm::maximum: return rowBitsIn<Norm::maximum>(i, worker);
        case Norm::euclidean: return rowBitsIn<Norm::euclidean>(i, worker);
        case Norm::manhattan: return rowBitsIn<Norm::manhattan>(i, worker);
    }
    return 0;
}

int RecurrenceStream::row(int i, int* out, StreamWorker& worker) const noexcept {
    // The bitmap read back gives the row in ascending order and leaves it
    // clear for the next row.
    int k = 0;
    switch (settings_.norm) {
        case Norm::maximum: k = rowIn<Norm::maximum>(i, out, worker); break;
        case Norm::euclidean: k = rowIn<Norm::euclidean>(i, out, worker); break;
        case Norm::manhattan: k = rowIn<Norm::manhattan>(i, out, worker); break;
    }
    if (settings_.kind == PlotKind::joint) {
        // Joint recurrence: the pairs that recur in y as well, in the same norm.
        int kept2 = 0;
        for (int e = 0; e < k; ++e) {
            const int j = out[e];
            bool both = false;
            switch (settings_.norm) {
                case Norm::maximum: both = jointRecurs<Norm::maximum>(y_, ny_, my_, i, j, settings_.radiusY); break;
                case Norm::euclidean: both = jointRecurs<Norm::euclidean>(y_, ny_, my_, i, j, settings_.radiusY); break;
                case Norm::manhattan: both = jointRecurs<Norm::manhattan>(y_, ny_, my_, i, j, settings_.radiusY); break;
            }
            if (both) out[kept2++] = j;
        }
        k = kept2;
    }
    return k;
}

namespace {

// One step of the runs of a line family: row i's keys (ascending) continue
// the runs of row i-1 with equal keys; the runs of row i-1 that do not go on
// end there, counted unless they started on the band's first row (those go to
// the merge).
// With onKey, each run that ends adds its length to onKey[key + offset] (the
// recurrence points of a diagonal, counted once per run rather than per point).
// hooks.started(key) and hooks.ended(key) see each run begin and end.
struct NoHooks {
    void started(int) noexcept {}
    void ended(int) noexcept {}
};

// The white vertical lines of the columns of a cross plot, from its vertical
// runs: the gap between two runs of a column is counted as the second begins,
// so a column costs work per run, not per point. Row + 1 of each column's
// first point in the band and of the end of its latest run there (0: none).
struct ColumnGaps {
    int* first;
    int* last;
    std::vector<int>& touched;
    int* white;
    int row = 0;  // the row being swept
    void started(int j) {
        if (last[j] != 0) {
            countLine(row - last[j], 1, white);  // rows last[j] .. row-1 (0-based) are empty
        } else if (first[j] == 0) {
            first[j] = row + 1;
            touched.push_back(j);
        }
    }
    void ended(int j) noexcept { last[j] = row; }  // its last point was on row - 1
};

template <class Runs, class Hooks = NoHooks>
void stepRuns(Runs& runs, const int* keys, int count, bool firstRow, RunEdges& edges,
              int minLength, int* histogram, int* onKey, int offset, Hooks&& hooks = NoHooks{}) {
    int* previousKey = runs.previousKey.get();
    int* previousLength = runs.previousLength.get();
    char* previousFirst = runs.previousFirst.get();
    int* currentKey = runs.currentKey.get();
    int* currentLength = runs.currentLength.get();
    char* currentFirst = runs.currentFirst.get();
    const int previousCount = runs.previousCount;
    auto close = [&](int p) {
        hooks.ended(previousKey[p]);
        if (onKey != nullptr) onKey[previousKey[p] + offset] += previousLength[p];
        if (previousFirst[p] != 0)
            edges.closedFromFirst.emplace_back(previousKey[p], previousLength[p]);
        else
            countLine(previousLength[p], minLength, histogram);
    };
    int p = 0, k = 0;
    for (int c = 0; c < count; ++c) {
        const int key = keys[c];
        while (p < previousCount && previousKey[p] < key) close(p++);
        currentKey[k] = key;
        if (p < previousCount && previousKey[p] == key) {
            currentLength[k] = previousLength[p] + 1;
            currentFirst[k] = previousFirst[p];
            ++p;
        } else {
            currentLength[k] = 1;
            currentFirst[k] = firstRow ? 1 : 0;
            hooks.started(key);
        }
        ++k;
    }
    while (p < previousCount) close(p++);
    runs.previousKey.swap(runs.currentKey);
    runs.previousLength.swap(runs.currentLength);
    runs.previousFirst.swap(runs.currentFirst);
    runs.previousCount = k;
}

// The band's last row: its open runs go to the merge, ascending by key.
template <class Runs>
void finishRuns(Runs& runs, RunEdges& edges, int* onKey, int offset) {
    std::sort(edges.closedFromFirst.begin(), edges.closedFromFirst.end());
    const std::size_t count = static_cast<std::size_t>(runs.previousCount);
    if (onKey != nullptr)
        for (std::size_t p = 0; p < count; ++p)
            onKey[runs.previousKey[p] + offset] += runs.previousLength[p];
    edges.openKey.assign(runs.previousKey.get(), runs.previousKey.get() + count);
    edges.openLength.assign(runs.previousLength.get(), runs.previousLength.get() + count);
    edges.openFromFirst.assign(runs.previousFirst.get(), runs.previousFirst.get() + count);
    runs.previousCount = 0;
}

}  // namespace

namespace {

// The positions of the set bits of x (word k of a bitmap, base its first
// column's position), ascending, from out[count] on; returns the new count.
inline int positionsOf(std::uint64_t x, std::int64_t base, int* out, int count) noexcept {
    while (x != 0) {
        out[count++] = static_cast<int>(base + __builtin_ctzll(x));
        x &= x - 1;
    }
    return count;
}

}  // namespace

BandEdges RecurrenceStream::countBandBits(int from, int to, StreamWorker& worker) const {
    BandEdges edges;
    edges.from = from;
    edges.to = to;
    const int minV = settings_.minVertical, minD = settings_.minDiagonal;
    int* vertical = worker.vertical.data();
    int* diagonal = worker.diagonal.data();
    int* recurrence = worker.recurrence.data();
    int* white = worker.white.data();
    int* start = worker.diagonalStart_.get();
    int* runStarts = worker.runStarts_.get();
    int* runEnds = worker.runEnds_.get();
    int* begunAt = worker.begunAt_.get();
    int* endedAt = worker.endedAt_.get();
    std::uint64_t* begunWords = worker.begunWords_.data();
    std::uint64_t* endedWords = worker.endedWords_.data();
    auto& closedFromFirst = edges.diagonal.closedFromFirst;
    const std::size_t words = worker.bits_.size();
    std::uint64_t* current = worker.bits_.data();
    std::uint64_t* previous = worker.previousBits_.data();

    for (int i = from; i < to; ++i) {
        worker.points += rowBits(i, worker);
        // Upper half: columns j > i, from word ku on (bits below i + 1 masked).
        const std::size_t ku = static_cast<std::size_t>(i + 1) >> 6;
        const std::uint64_t firstMask = ~std::uint64_t{0} << ((i + 1) & 63);
        std::uint64_t carryPrevious = 0;
        int runs = 0, endsFound = 0;
        // Groups of 64 words: which words hold points, and which diagonal
        // events, as one bit each, kept in registers.
        for (std::size_t g = 0; g < words; g += 64) {
            const std::size_t gEnd = std::min(words, g + 64);
            std::uint64_t withPoints = 0, withEvents = 0;
            for (std::size_t k = g; k < gEnd; ++k) {
                const std::uint64_t b = current[k], p = previous[k];
                previous[k] = 0;
                // Bit j of shifted: point (i-1, j-1), whose diagonal (i, j) continues.
                const std::uint64_t shifted = (p << 1) | carryPrevious;
                carryPrevious = p >> 63;
                const std::uint64_t mask =
                    k < ku ? 0 : (k == ku ? firstMask : ~std::uint64_t{0});
                const std::uint64_t begun = b & ~shifted & mask, ended = shifted & ~b & mask;
                begunWords[k] = begun;
                endedWords[k] = ended;
                withPoints |= static_cast<std::uint64_t>(b != 0) << (k - g);
                withEvents |= static_cast<std::uint64_t>((begun | ended) != 0) << (k - g);
            }
            // The row's runs of consecutive columns: their first and last
            // columns (a run may cross words).
            while (withPoints != 0) {
                const std::size_t k = g + static_cast<std::size_t>(__builtin_ctzll(withPoints));
                withPoints &= withPoints - 1;
                const std::uint64_t b = current[k];
                const std::uint64_t before = k > 0 ? current[k - 1] >> 63 : 0;
                const std::uint64_t after = k + 1 < words ? current[k + 1] << 63 : 0;
                const std::int64_t at = static_cast<std::int64_t>(k) * 64;
                runs = positionsOf(b & ~((b << 1) | before), at, runStarts, runs);
                endsFound = positionsOf(b & ~((b >> 1) | after), at, runEnds, endsFound);
            }
            // Diagonal runs: a run through (i-1, j-1) that does not reach
            // (i, j) ended on row i-1; a point (i, j) without (i-1, j-1)
            // begins one. Separation d = j - i.
            int endedCount = 0, begunCount = 0;
            const std::int64_t base = -static_cast<std::int64_t>(i);
            while (withEvents != 0) {
                const std::size_t k = g + static_cast<std::size_t>(__builtin_ctzll(withEvents));
                withEvents &= withEvents - 1;
                const std::int64_t at = static_cast<std::int64_t>(k) * 64 + base;
                endedCount = positionsOf(endedWords[k], at, endedAt, endedCount);
                begunCount = positionsOf(begunWords[k], at, begunAt, begunCount);
            }
            for (int e = 0; e < endedCount; ++e) {
                const int d = endedAt[e];
                const int length = i - start[d];
                recurrence[d - 1] += length;
                if (start[d] == from)
                    closedFromFirst.emplace_back(d, length);
                else
                    countLine(length, minD, diagonal);
            }
            for (int e = 0; e < begunCount; ++e) start[begunAt[e]] = i;
        }
        // Vertical lines (the runs) and white vertical lines (the gaps
        // between consecutive runs) of column i, which is row i.
        for (int q = 0; q < runs; ++q) {
            countLine(runEnds[q] - runStarts[q] + 1, minV, vertical);
            if (q > 0) countLine(runStarts[q] - runEnds[q - 1] - 1, 1, white);
        }
        // Row i becomes the previous row; the cleared bitmap takes row i+1.
        worker.bits_.swap(worker.previousBits_);
        current = worker.bits_.data();
        previous = worker.previousBits_.data();
    }
    // The band's last row (now in previous): its runs go to the merge,
    // ascending by separation.
    std::sort(closedFromFirst.begin(), closedFromFirst.end());
    const int last = to - 1;
    const std::size_t ku = static_cast<std::size_t>(last + 1) >> 6;
    for (std::size_t k = 0; k < words; ++k) {
        std::uint64_t b = previous[k];
        previous[k] = 0;
        if (k < ku) continue;
        if (k == ku) b &= ~std::uint64_t{0} << ((last + 1) & 63);
        while (b != 0) {
            const int d = static_cast<int>(static_cast<std::int64_t>(k) * 64 +
                                           __builtin_ctzll(b) - last);
            b &= b - 1;
            const int length = to - start[d];
            recurrence[d - 1] += length;
            edges.diagonal.openKey.push_back(d);
            edges.diagonal.openLength.push_back(length);
            edges.diagonal.openFromFirst.push_back(start[d] == from ? 1 : 0);
        }
    }
    return edges;
}

BandEdges RecurrenceStream::countBandHalves(int from, int to, StreamWorker& worker) const {
    // Row i of the plot is, left of the diagonal, column i of the upper half
    // (R(i, j) = R(j, i)), and its two parts never join (the window keeps
    // R(i, i) out). So the vertical lines are the runs of the upper half's
    // rows right of the diagonal and the runs down its columns; the white
    // vertical lines the gaps inside either, plus the gap of each row across
    // the diagonal, from the last recurrence of its column to its first
    // right of the diagonal.
    BandEdges edges;
    edges.from = from;
    edges.to = to;
    edges.halves = true;
    const int minV = settings_.minVertical, minD = settings_.minDiagonal;
    const int w = settings_.theilerWindow;
    int* vertical = worker.vertical.data();
    int* diagonal = worker.diagonal.data();
    int* recurrence = worker.recurrence.data();
    int* white = worker.white.data();
    int* start = worker.diagonalStart_.get();
    // Column j's state: while the previous row has a point in column j, the
    // row its run began on; otherwise the row after the end of its latest
    // run in the band (0: no point in the band yet). One int per column, so
    // that an event touches one cache line.
    int* column = worker.columnState_.data();
    // The columns the band met, in the order it met them, with their first
    // rows here (their last rows are filled in at the end).
    std::vector<ColumnSpan>& spans = edges.columns;
    // Room for every column right of the band's first row, reserved (not
    // touched): a dense band meets nearly all of them, and growing by
    // doubling would hold up to twice that while the band is counted.
    spans.reserve(static_cast<std::size_t>(n_ - std::min(n_, from + w)));
    int* runStarts = worker.runStarts_.get();
    int* runEnds = worker.runEnds_.get();
    int* begunAt = worker.begunAt_.get();
    int* endedAt = worker.endedAt_.get();
    std::uint64_t* begunWords = worker.begunWords_.data();
    std::uint64_t* endedWords = worker.endedWords_.data();
    std::uint64_t* columnBegunWords = worker.columnBegunWords_.data();
    std::uint64_t* columnEndedWords = worker.columnEndedWords_.data();
    auto& closedFromFirst = edges.diagonal.closedFromFirst;
    auto& columnsClosed = edges.vertical.closedFromFirst;
    const std::size_t words = worker.bits_.size();
    std::uint64_t* current = worker.bits_.data();
    std::uint64_t* previous = worker.previousBits_.data();
    // The first word that can hold a column >= row + w - 1.
    auto firstWord = [&](int row) {
        const std::size_t k = static_cast<std::size_t>(static_cast<std::int64_t>(row) + w - 1) >> 6;
        return k < words ? k : words;
    };

    for (int i = from; i < to; ++i) {
        worker.points += 2 * static_cast<std::int64_t>(rowUpperBits(i, worker));
        // Row i holds columns >= i + w, row i-1 columns >= i - 1 + w: every
        // word before k0 is empty in both (so is the carry into it).
        const std::size_t k0 = firstWord(i);
        std::uint64_t carryPrevious = 0;
        int runs = 0, endsFound = 0;
        for (std::size_t g = k0; g < words; g += 64) {
            const std::size_t gEnd = std::min(words, g + 64);
            std::uint64_t withPoints = 0, withEvents = 0, withColumnEvents = 0;
            for (std::size_t k = g; k < gEnd; ++k) {
                const std::uint64_t b = current[k], p = previous[k];
                previous[k] = 0;
                // Bit j of shifted: point (i-1, j-1), whose diagonal (i, j) continues.
                const std::uint64_t shifted = (p << 1) | carryPrevious;
                carryPrevious = p >> 63;
                const std::uint64_t begun = b & ~shifted, ended = shifted & ~b;
                const std::uint64_t columnBegun = b & ~p, columnEnded = p & ~b;
                begunWords[k] = begun;
                endedWords[k] = ended;
                columnBegunWords[k] = columnBegun;
                columnEndedWords[k] = columnEnded;
                withPoints |= static_cast<std::uint64_t>(b != 0) << (k - g);
                withEvents |= static_cast<std::uint64_t>((begun | ended) != 0) << (k - g);
                withColumnEvents |=
                    static_cast<std::uint64_t>((columnBegun | columnEnded) != 0) << (k - g);
            }
            // The row's runs of consecutive columns (a run may cross words).
            while (withPoints != 0) {
                const std::size_t k = g + static_cast<std::size_t>(__builtin_ctzll(withPoints));
                withPoints &= withPoints - 1;
                const std::uint64_t b = current[k];
                const std::uint64_t before = k > 0 ? current[k - 1] >> 63 : 0;
                const std::uint64_t after = k + 1 < words ? current[k + 1] << 63 : 0;
                const std::int64_t at = static_cast<std::int64_t>(k) * 64;
                runs = positionsOf(b & ~((b << 1) | before), at, runStarts, runs);
                endsFound = positionsOf(b & ~((b >> 1) | after), at, runEnds, endsFound);
            }
            // Diagonal runs, separation d = j - i, as in countBandBits.
            int endedCount = 0, begunCount = 0;
            std::uint64_t events = withEvents;
            const std::int64_t base = -static_cast<std::int64_t>(i);
            while (events != 0) {
                const std::size_t k = g + static_cast<std::size_t>(__builtin_ctzll(events));
                events &= events - 1;
                const std::int64_t at = static_cast<std::int64_t>(k) * 64 + base;
                endedCount = positionsOf(endedWords[k], at, endedAt, endedCount);
                begunCount = positionsOf(begunWords[k], at, begunAt, begunCount);
            }
            for (int e = 0; e < endedCount; ++e) {
                const int d = endedAt[e];
                const int length = i - start[d];
                recurrence[d - 1] += length;
                if (start[d] == from)
                    closedFromFirst.emplace_back(d, length);
                else
                    countLine(length, minD, diagonal);
            }
            for (int e = 0; e < begunCount; ++e) start[begunAt[e]] = i;
            // Vertical runs down the columns: a run of column j through row
            // i-1 that does not reach row i ended there (its line counted, or
            // sent to the merge when it began on the band's first row); a
            // point without one above begins a run, and the white vertical
            // line before it when the column had a run earlier in the band.
            endedCount = 0;
            begunCount = 0;
            while (withColumnEvents != 0) {
                const std::size_t k =
                    g + static_cast<std::size_t>(__builtin_ctzll(withColumnEvents));
                withColumnEvents &= withColumnEvents - 1;
                const std::int64_t at = static_cast<std::int64_t>(k) * 64;
                endedCount = positionsOf(columnEndedWords[k], at, endedAt, endedCount);
                begunCount = positionsOf(columnBegunWords[k], at, begunAt, begunCount);
            }
            for (int e = 0; e < endedCount; ++e) {
                const int j = endedAt[e];
                const int length = i - column[j];
                if (column[j] == from)
                    columnsClosed.emplace_back(j, length);
                else
                    countLine(length, minV, vertical);
                column[j] = i;  // its last point was on row i - 1
            }
            for (int e = 0; e < begunCount; ++e) {
                const int j = begunAt[e];
                if (column[j] != 0)
                    countLine(i - column[j], 1, white);  // rows column[j] .. i-1 are empty
                else
                    spans.push_back({j, i, 0});  // the band's first point in column j
                column[j] = i;
            }
        }
        // Right of the diagonal: the runs of row i and the gaps between them.
        for (int q = 0; q < runs; ++q) {
            countLine(runEnds[q] - runStarts[q] + 1, minV, vertical);
            if (q > 0) countLine(runStarts[q] - runEnds[q - 1] - 1, 1, white);
        }
        // Across the diagonal: column i has no points from row i on, so its
        // last one is known; above the band, the merge knows it.
        if (runs > 0) {
            if (column[i] != 0)
                countLine(runStarts[0] - column[i], 1, white);
            else
                edges.diagonalGaps.push_back({i, runStarts[0]});
        }
        worker.bits_.swap(worker.previousBits_);
        current = worker.bits_.data();
        previous = worker.previousBits_.data();
    }
    // The band's last row (now in previous): its open diagonal and vertical
    // runs go to the merge, ascending by key.
    std::sort(closedFromFirst.begin(), closedFromFirst.end());
    std::sort(columnsClosed.begin(), columnsClosed.end());
    const int lastRow = to - 1;
    for (std::size_t k = firstWord(lastRow + 1); k < words; ++k) {
        std::uint64_t b = previous[k];
        previous[k] = 0;
        while (b != 0) {
            const int j = static_cast<int>(static_cast<std::int64_t>(k) * 64 + __builtin_ctzll(b));
            b &= b - 1;
            const int d = j - lastRow;
            const int length = to - start[d];
            recurrence[d - 1] += length;
            edges.diagonal.openKey.push_back(d);
            edges.diagonal.openLength.push_back(length);
            edges.diagonal.openFromFirst.push_back(start[d] == from ? 1 : 0);
            edges.vertical.openKey.push_back(j);
            edges.vertical.openLength.push_back(to - column[j]);
            edges.vertical.openFromFirst.push_back(column[j] == from ? 1 : 0);
            column[j] = to;
        }
    }
    // Each column the band met, once: its last recurrence here; the state
    // cleared for the next band.
    for (ColumnSpan& span : spans) {
        span.last = column[span.column] - 1;
        column[span.column] = 0;
    }
    return edges;
}

BandEdges RecurrenceStream::countBand(int from, int to, StreamWorker& worker) const {
    if (halves_) return countBandHalves(from, to, worker);
    if (settings_.kind == PlotKind::recurrence &&
        settings_.counting == StreamSettings::Counting::words)
        return countBandBits(from, to, worker);
    if (settings_.kind == PlotKind::recurrence &&
        settings_.counting == StreamSettings::Counting::automatic) {
        // Rows with candidates in at least a quarter of the bitmap's words
        // are counted a word at a time; either way gives the same lines.
        int boxes[neighbours::kMaxBoxesAround];
        const int count = grid_.boxesOf(from, boxes);
        const int* begin = grid_.boxStart();
        std::int64_t candidates = 0;
        for (int b = 0; b < count; ++b) candidates += begin[boxes[b] + 1] - begin[boxes[b]];
        if (candidates * 4 >= static_cast<std::int64_t>(worker.bits_.size()))
            return countBandBits(from, to, worker);
    }
    BandEdges edges;
    edges.from = from;
    edges.to = to;
    const int minV = settings_.minVertical, minD = settings_.minDiagonal;
    int* row = worker.row_.get();
    int* keys = worker.keys_.get();
    int* vertical = worker.vertical.data();
    int* diagonal = worker.diagonal.data();
    int* recurrence = worker.recurrence.data();
    int* white = worker.white.data();
    const bool cross = !symmetric();
    worker.diagonalRuns_.previousCount = 0;
    worker.verticalRuns_.previousCount = 0;
    ColumnGaps gaps{worker.columnFirst_.data(), worker.columnLast_.data(), worker.touched_, white};

    for (int i = from; i < to; ++i) {
        const int count = this->row(i, row, worker);
        worker.points += count;
        if (cross) {
            // Every point of the row: diagonals keyed by d = j - i, columns by j.
            for (int c = 0; c < count; ++c) keys[c] = row[c] - i;
            // Points by offset d at recurrence[d + Nx - 1]: at most min(Nx, Ny) each.
            stepRuns(worker.diagonalRuns_, keys, count, i == from, edges.diagonal, minD, diagonal,
                     recurrence, n_ - 1);
            gaps.row = i;
            stepRuns(worker.verticalRuns_, row, count, i == from, edges.vertical, minV, vertical,
                     nullptr, 0, gaps);
            continue;
        }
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
        // Upper half: point (i, j) continues the diagonal run of (i-1, j-1).
        const int c0 = static_cast<int>(std::upper_bound(row, row + count, i) - row);
        int k = 0;
        for (int c = c0; c < count; ++c) {
            keys[k++] = row[c] - i;
        }
        // Points by separation d at recurrence[d - 1]: at most N - d each.
        stepRuns(worker.diagonalRuns_, keys, k, i == from, edges.diagonal, minD, diagonal,
                 recurrence, -1);
    }
    finishRuns(worker.diagonalRuns_, edges.diagonal, recurrence, cross ? n_ - 1 : -1);
    if (cross) {
        // The runs open on the band's last row end there.
        int* first = worker.columnFirst_.data();
        int* last = worker.columnLast_.data();
        for (int p = 0; p < worker.verticalRuns_.previousCount; ++p)
            last[worker.verticalRuns_.previousKey[p]] = to;
        finishRuns(worker.verticalRuns_, edges.vertical, nullptr, 0);
        // In the order the band first met them: each column once per band,
        // which is all the merge needs.
        std::vector<int>& touched = worker.touched_;
        edges.columns.reserve(touched.size());
        for (const int j : touched) {
            edges.columns.push_back({j, first[j] - 1, last[j] - 1});
            first[j] = 0;
            last[j] = 0;
        }
        touched.clear();
    }
    return edges;
}

BandMerger::BandMerger(int histogramSize, int minLength)
    : size_(histogramSize), minLength_(minLength),
      histogram_(static_cast<std::size_t>(histogramSize > 0 ? histogramSize : 1)) {}

// Lines longer than the histogram come only from parts of another plot.
void BandMerger::count(int length) noexcept {
    if (length <= size_) countLine(length, minLength_, histogram_.data());
}

void BandMerger::add(const RunEdges& band) {
    // carry_ holds the runs open on the row before the band. A run of the
    // band that starts on its first row continues the carried run of its key,
    // if any; a carried run with no such continuation ended before the band.
    const auto& closed = band.closedFromFirst;
    std::vector<int> length(band.openLength);
    std::size_t q = 0, o = 0;
    for (const auto& [key, carried] : carry_) {
        while (q < closed.size() && closed[q].first < key) count(closed[q++].second);
        if (q < closed.size() && closed[q].first == key) {
            count(carried + closed[q++].second);
            continue;
        }
        while (o < band.openKey.size() && band.openKey[o] < key) ++o;
        if (o < band.openKey.size() && band.openKey[o] == key && band.openFromFirst[o]) {
            length[o] += carried;
            continue;
        }
        count(carried);
    }
    while (q < closed.size()) count(closed[q++].second);
    nextCarry_.clear();
    for (std::size_t k = 0; k < length.size(); ++k) nextCarry_.emplace_back(band.openKey[k], length[k]);
    std::swap(carry_, nextCarry_);
}

void BandMerger::finish() {
    for (const auto& run : carry_) count(run.second);
    carry_.clear();
}

void RecurrenceStream::addDensity(int from, int to, StreamWorker& worker, int rowBlocks,
                                  int columnBlocks, std::int64_t* counts) const {
    int* row = worker.row_.get();
    for (int i = from; i < to; ++i) {
        const int count = this->row(i, row, worker);
        const std::int64_t block = static_cast<std::int64_t>(i) * rowBlocks / n_;
        std::int64_t* line = counts + block * columnBlocks;
        // Block of column j in 64 bits: j * columnBlocks can pass 2^31.
        for (int c = 0; c < count; ++c)
            ++line[static_cast<std::int64_t>(row[c]) * columnBlocks / cols_];
    }
}

ColumnGapMerger::ColumnGapMerger(int columns, int histogramSize)
    : size_(histogramSize), last_(static_cast<std::size_t>(columns > 0 ? columns : 1)),
      histogram_(static_cast<std::size_t>(histogramSize > 0 ? histogramSize : 1)) {}

void ColumnGapMerger::add(const std::vector<DiagonalGap>& band) {
    // Column `row` has its points on the rows above `row` only, all merged.
    int* last = last_.data();
    for (const DiagonalGap& g : band) {
        const int gap = g.firstColumn - last[g.row];
        if (last[g.row] != 0 && gap <= size_) countLine(gap, 1, histogram_.data());
    }
}

void ColumnGapMerger::add(const std::vector<ColumnSpan>& band) {
    int* last = last_.data();
    for (const ColumnSpan& s : band) {
        const int gap = s.first - last[s.column];  // rows strictly between
        if (last[s.column] != 0 && gap <= size_) countLine(gap, 1, histogram_.data());
        last[s.column] = s.last + 1;
    }
}

PlotMerger::PlotMerger(int columns, int lineSize, int minDiagonal, int minVertical,
                       bool symmetric)
    : symmetric_(symmetric), diagonals_(lineSize, minDiagonal), verticals_(lineSize, minVertical),
      gaps_(columns, lineSize) {}

PlotMerger::PlotMerger(const RecurrenceStream& stream)
    : PlotMerger(stream.columnCount(), stream.lineSize(), stream.settings().minDiagonal,
                 stream.settings().minVertical, stream.symmetric()) {}

void PlotMerger::add(const BandEdges& band) {
    diagonals_.add(band.diagonal);
    if (symmetric_ && !band.halves) return;
    verticals_.add(band.vertical);
    gaps_.add(band.columns);
    if (band.halves) gaps_.add(band.diagonalGaps);
}

void PlotMerger::finish() {
    diagonals_.finish();
    verticals_.finish();
}

OrderedMerge::OrderedMerge(const RecurrenceStream& stream, int bands)
    : waiting_(static_cast<std::size_t>(bands > 0 ? bands : 0)), merger_(stream) {}

void OrderedMerge::deliver(int band, BandEdges edges) {
    auto held = std::make_unique<BandEdges>(std::move(edges));
    std::lock_guard<std::mutex> guard(lock_);
    waiting_[static_cast<std::size_t>(band)] = std::move(held);
    while (merged_ < static_cast<int>(waiting_.size()) &&
           waiting_[static_cast<std::size_t>(merged_)]) {
        merger_.add(*waiting_[static_cast<std::size_t>(merged_)]);
        waiting_[static_cast<std::size_t>(merged_)].reset();
        ++merged_;
    }
    turn_.notify_all();
}

bool OrderedMerge::awaitTurn(int band, int ahead, const std::function<bool()>& stopping) {
    std::unique_lock<std::mutex> guard(lock_);
    while (band - merged_ >= ahead) {
        if (stopping()) return false;
        turn_.wait_for(guard, std::chrono::milliseconds(20));
    }
    return true;
}

void OrderedMerge::finish() { merger_.finish(); }

BandCounts countsOf(const StreamWorker& worker) noexcept {
    return {worker.vertical.data(), worker.diagonal.data(), worker.recurrence.data(),
            worker.white.data(), worker.points};
}

std::int64_t finishHistograms(int vectors, int lines, int size,
                              const std::vector<BandCounts>& parts, const PlotMerger& merger,
                              int* vertical, int* diagonal, int* recurrence, int* white) noexcept {
    // The lines joined across bands: diagonals, and the vertical and white
    // vertical lines of a cross plot or of a plot counted in halves (none
    // otherwise).
    std::copy(merger.diagonals().histogram(), merger.diagonals().histogram() + lines, diagonal);
    std::copy(merger.verticals().histogram(), merger.verticals().histogram() + lines, vertical);
    std::copy(merger.gaps().histogram(), merger.gaps().histogram() + lines, white);
    std::fill(recurrence, recurrence + size, 0);
    std::int64_t points = 0;
    for (const BandCounts& p : parts) {
        points += p.points;
        for (int k = 0; k < lines; ++k) {
            addSaturating(vertical[k], p.vertical[k]);
            addSaturating(diagonal[k], p.diagonal[k]);
            addSaturating(white[k], p.white[k]);
        }
        for (int k = 0; k < size; ++k) addSaturating(recurrence[k], p.recurrence[k]);
    }
    if (merger.symmetric()) completeDiagonalHistograms(vectors, diagonal, recurrence);
    return points;
}

std::int64_t finishHistograms(const RecurrenceStream& stream,
                              const std::vector<StreamWorker*>& workers, const PlotMerger& merger,
                              int* vertical, int* diagonal, int* recurrence, int* white) {
    std::vector<BandCounts> parts;
    parts.reserve(workers.size());
    for (const StreamWorker* w : workers) parts.push_back(countsOf(*w));
    return finishHistograms(stream.vectorCount(), stream.lineSize(), stream.recurrenceSize(), parts,
                            merger, vertical, diagonal, recurrence, white);
}

std::int64_t streamHistograms(const RecurrenceStream& stream, int bandRows, int* vertical,
                              int* diagonal, int* recurrence, int* white) {
    const int n = stream.vectorCount();
    if (bandRows < 1) bandRows = 1;
    StreamWorker worker(stream);
    PlotMerger merger(stream);
    for (int from = 0; from < n; from += bandRows) {
        const int to = n - from > bandRows ? from + bandRows : n;
        merger.add(stream.countBand(from, to, worker));
    }
    merger.finish();
    return finishHistograms(stream, {&worker}, merger, vertical, diagonal, recurrence, white);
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
