// Template matches for sample and approximate entropy (Richman & Moorman 2000;
// Pincus 1991) through a wrapping row of boxes over the last coordinate of the
// templates (a counting sort), each box then sorted by the first coordinate:
// the candidates of a reference in one box are the run whose first coordinate
// lies within the radius, found by two binary searches.
#include "fp_contract.hpp"
#include "entropies/template_matches.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 a four-lane loop is compiled as well and used when the processor
// has AVX2 (the counts are integers: the same on every path).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CHAOSBOX_WIDE_TEMPLATES 1
#include <immintrin.h>
#endif

namespace chaosbox::entropies {

namespace {

// Matching side: slightly above the radius, and large enough that every
// quotient x / (side / 2) stays below 2^21 in magnitude. Two values at most r
// apart then have exact quotients at most 2 - 2^-29 apart, the rounding of
// each quotient (at most 2^-32 below 2^21) cannot close that gap, and their
// truncations are at most 2 apart: a match lies at most two boxes away. For
// the same reason the rounded window [x - side, x + side] of the first
// coordinate holds every value at most r from x. A larger side only adds
// candidates; the match test itself is the exact |d| <= r.
double matchingSide(double radius, double largestMagnitude) {
    const double above = radius * (1.0 + std::ldexp(1.0, -30));
    return std::max(above, largestMagnitude * std::ldexp(1.0, -20));
}

int wrap(std::int64_t q, int nb) { return static_cast<int>(((q % nb) + nb) % nb); }

}  // namespace

bool validTemplateInputs(const TemplateInputs& in) noexcept {
    if (in.series == nullptr || in.length < 1 || in.dimension < 1 || in.delay < 1) return false;
    // A normal radius: half the matching side is then exact.
    if (!(in.radius >= std::numeric_limits<double>::min()) || !std::isfinite(in.radius) ||
        in.theilerWindow < 0)
        return false;
    const std::int64_t spanM = static_cast<std::int64_t>(in.dimension - 1) * in.delay;
    const std::int64_t spanM1 = static_cast<std::int64_t>(in.dimension) * in.delay;
    if (in.rows < 1 || in.rows > in.length - spanM) return false;
    if (in.longerRows < 0 || in.longerRows > in.rows || in.longerRows > in.length - spanM1)
        return false;
    if (in.boxes != 0 && (in.boxes < kMinBoxes || in.boxes > kMaxBoxes)) return false;
    for (std::int64_t t = 0; t < in.rows + spanM1 && t < in.length; ++t)
        if (!std::isfinite(in.series[t])) return false;
    return true;
}

TemplateMatches::TemplateMatches(const TemplateInputs& in)
    : m_(in.dimension), rows_(in.rows), window_(in.theilerWindow), radius_(in.radius) {
    if (!validTemplateInputs(in)) throw std::invalid_argument("invalid template inputs");
#if defined(CHAOSBOX_WIDE_TEMPLATES)
    wide_ = in.wideLoop && __builtin_cpu_supports("avx2");
#endif
    const double* x = in.series;
    const std::ptrdiff_t n = rows_;
    const std::ptrdiff_t lastOffset = static_cast<std::ptrdiff_t>(m_ - 1) * in.delay;
    double lo = x[0], hi = x[0];
    for (std::ptrdiff_t t = 0; t < n + lastOffset; ++t) {
        lo = std::min(lo, x[t]);
        hi = std::max(hi, x[t]);
    }
    side_ = matchingSide(radius_, std::max(std::fabs(lo), std::fabs(hi)));
    const double box = side_ / 2.0;
    if (in.boxes != 0) {
        nb_ = in.boxes;
    } else {
        // Never more boxes than the span needs (plus the wrap-around margin),
        // nor more than two per template.
        const double needed = std::ceil((hi - lo) / box) + 4.0;
        const double cap = 2.0 * static_cast<double>(n);
        nb_ = static_cast<int>(std::clamp(std::min(needed, cap), static_cast<double>(kMinBoxes),
                                          static_cast<double>(kMaxBoxes)));
    }
    const int nb = nb_;
    boxStart_.assign(static_cast<std::size_t>(nb) + 1, 0);
    // Counting sort by box, then each box by (first coordinate, index).
    std::vector<int> boxOfTemplate(static_cast<std::size_t>(n));
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const int k = wrap(static_cast<std::int64_t>(x[i + lastOffset] / box), nb);
        boxOfTemplate[static_cast<std::size_t>(i)] = k;
        ++boxStart_[static_cast<std::size_t>(k) + 1];
    }
    for (int k = 0; k < nb; ++k)
        boxStart_[static_cast<std::size_t>(k) + 1] += boxStart_[static_cast<std::size_t>(k)];
    std::vector<std::pair<double, int>> order(static_cast<std::size_t>(n));
    {
        std::vector<int> next(boxStart_.begin(), boxStart_.end() - 1);
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            const int k = boxOfTemplate[static_cast<std::size_t>(i)];
            order[static_cast<std::size_t>(next[static_cast<std::size_t>(k)]++)] = {
                x[i], static_cast<int>(i)};
        }
    }
    for (int k = 0; k < nb; ++k)
        std::sort(order.begin() + boxStart_[static_cast<std::size_t>(k)],
                  order.begin() + boxStart_[static_cast<std::size_t>(k) + 1]);
    boxOf_.resize(static_cast<std::size_t>(n));
    index_.resize(static_cast<std::size_t>(n));
    indexValue_.resize(static_cast<std::size_t>(n));
    columns_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m_));
    added_.resize(static_cast<std::size_t>(n));
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::ptrdiff_t addedOffset = static_cast<std::ptrdiff_t>(m_) * in.delay;
    for (std::ptrdiff_t p = 0; p < n; ++p) {
        const int i = order[static_cast<std::size_t>(p)].second;
        boxOf_[static_cast<std::size_t>(p)] = boxOfTemplate[static_cast<std::size_t>(i)];
        index_[static_cast<std::size_t>(p)] = i;
        indexValue_[static_cast<std::size_t>(p)] = static_cast<double>(i);
        for (int c = 0; c < m_; ++c)
            columns_[static_cast<std::size_t>(c) * static_cast<std::size_t>(n) +
                     static_cast<std::size_t>(p)] =
                x[i + static_cast<std::ptrdiff_t>(c) * in.delay];
        added_[static_cast<std::size_t>(p)] = i < in.longerRows ? x[i + addedOffset] : notANumber;
    }
}

void TemplateMatches::window(int k, double x0, int& from, int& to) const noexcept {
    // fl(x0 - y) falls as y rises (rounding is monotone), so the values y of
    // an ascending run with -r <= fl(x0 - y) <= r, the exact match test of the
    // first coordinate, are one contiguous run: two binary searches find it,
    // and the candidates in it need no test of that coordinate.
    const double r = radius_;
    const double* first = columns_.data();
    const double* begin = first + boxStart_[static_cast<std::size_t>(k)];
    const double* end = first + boxStart_[static_cast<std::size_t>(k) + 1];
    const double* a = std::partition_point(begin, end, [=](double y) { return x0 - y > r; });
    const double* b = std::partition_point(a, end, [=](double y) { return x0 - y >= -r; });
    from = static_cast<int>(a - first);
    to = static_cast<int>(b - first);
}

void TemplateMatches::follow(int b, double x0, Runs& runs) const noexcept {
    const double r = radius_;
    const double* first = columns_.data();
    if (runs.box != b) {
        runs.box = b;
        for (int t = 0; t < runs.count; ++t) {
            const int k = wrap(static_cast<std::int64_t>(b) + runs.offset + t, nb_);
            window(k, x0, runs.from[t], runs.to[t]);
            runs.end[t] = boxStart_[static_cast<std::size_t>(k) + 1];
        }
        return;
    }
    // The same box as the reference before, whose first coordinate was not
    // larger: both ends only move forward, to the same places the binary
    // searches would find.
    for (int t = 0; t < runs.count; ++t) {
        int a = runs.from[t], e = runs.end[t];
        while (a < e && x0 - first[a] > r) ++a;
        int z = std::max(runs.to[t], a);
        while (z < e && x0 - first[z] >= -r) ++z;
        runs.from[t] = a;
        runs.to[t] = z;
    }
}

namespace {

#if defined(CHAOSBOX_WIDE_TEMPLATES)
// All ones in the lanes where |x - at[lane]| <= r (false for NaN).
__attribute__((target("avx2"))) inline __m256d within4(__m256d x, const double* at,
                                                       __m256d magnitude, __m256d high) noexcept {
    return _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(x, _mm256_loadu_pd(at)), magnitude), high,
                         _CMP_LE_OQ);
}

// The four-lane form of the vector loop in matchRange below, for processors
// with AVX2: candidates from .. the returned position (a multiple of eight
// past from) are counted into shorter and longer.
template <int M, bool Gapped>
__attribute__((target("avx2"))) int wideRange(const double* columns, std::ptrdiff_t stride,
                                              const double* added, const double* indexValue,
                                              int from, int to, const double* reference,
                                              std::ptrdiff_t referenceStride, double referenceAdded,
                                              int referenceIndex, int m, int window, double r,
                                              std::int64_t& shorter,
                                              std::int64_t& longer) noexcept {
    const int mm = M > 0 ? M : m;
    const __m256d high = _mm256_set1_pd(r);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d e = _mm256_set1_pd(referenceAdded);
    const __m256d self = _mm256_set1_pd(static_cast<double>(referenceIndex));
    const __m256d gap = _mm256_set1_pd(static_cast<double>(window));
    constexpr int kKept = M > 0 ? M : 1;
    __m256d kept[kKept];
    for (int c = 0; c < kKept; ++c) kept[c] = _mm256_set1_pd(reference[c * referenceStride]);
    __m256i sa = _mm256_setzero_si256(), sb = sa, la = sa, lb = sa;
    int q = from;
    for (; q + 8 <= to; q += 8) {
        __m256d oka = _mm256_castsi256_pd(_mm256_set1_epi32(-1)), okb = oka;
        if (Gapped) {
            const __m256d ga = _mm256_sub_pd(self, _mm256_loadu_pd(indexValue + q));
            const __m256d gb = _mm256_sub_pd(self, _mm256_loadu_pd(indexValue + q + 4));
            oka = _mm256_cmp_pd(_mm256_and_pd(ga, magnitude), gap, _CMP_GE_OQ);
            okb = _mm256_cmp_pd(_mm256_and_pd(gb, magnitude), gap, _CMP_GE_OQ);
        }
        for (int c = 1; c < mm; ++c) {
            const __m256d x = M > 0 ? kept[c] : _mm256_set1_pd(reference[c * referenceStride]);
            const double* col = columns + c * stride + q;
            oka = _mm256_and_pd(oka, within4(x, col, magnitude, high));
            okb = _mm256_and_pd(okb, within4(x, col + 4, magnitude, high));
        }
        sa = _mm256_sub_epi64(sa, _mm256_castpd_si256(oka));
        sb = _mm256_sub_epi64(sb, _mm256_castpd_si256(okb));
        la = _mm256_sub_epi64(
            la, _mm256_castpd_si256(_mm256_and_pd(oka, within4(e, added + q, magnitude, high))));
        lb = _mm256_sub_epi64(lb, _mm256_castpd_si256(_mm256_and_pd(
                                      okb, within4(e, added + q + 4, magnitude, high))));
    }
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(sa, sb));
    shorter += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(la, lb));
    longer += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return q;
}
#endif

// Matches of one reference against the candidates at positions [from, to),
// whose first coordinate matches already: the counts at length m (columns
// 1 .. m-1) and m + 1 (the added coordinate), without branches on the data.
// M = 0: m given at run time. Gapped: the Theiler test |i - j| >= window is
// applied; otherwise every candidate is eligible.
template <int M, bool Gapped>
inline void matchRange(const double* columns, std::ptrdiff_t stride, const double* added,
                       const int* index, const double* indexValue, int from, int to,
                       const double* reference, std::ptrdiff_t referenceStride,
                       double referenceAdded, int referenceIndex, int m, int window, double r,
                       std::int64_t& shorter, std::int64_t& longer, bool wide) noexcept {
    const int mm = M > 0 ? M : m;
    int q = from;
#if defined(CHAOSBOX_WIDE_TEMPLATES)
    if (wide && to - from >= 8)
        q = wideRange<M, Gapped>(columns, stride, added, indexValue, from, to, reference,
                                 referenceStride, referenceAdded, referenceIndex, m, window, r,
                                 shorter, longer);
#else
    (void)wide;
#endif
#if defined(__SSE2__)
    {
        // Two candidates per register, two registers per step; a lane is
        // all ones where the test holds, so subtracting it counts the match.
        // |d| (the sign bit cleared) <= r is false for NaN.
        const __m128d high = _mm_set1_pd(r);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        const __m128d e = _mm_set1_pd(referenceAdded);
        // The reference's coordinates, splatted once when m is known at
        // compile time, else read in the loop.
        constexpr int kKept = M > 0 ? M : 1;
        __m128d kept[kKept];
        for (int c = 0; c < kKept; ++c) kept[c] = _mm_set1_pd(reference[c * referenceStride]);
        const auto within = [&](__m128d x, const double* at) {
            return _mm_cmple_pd(_mm_and_pd(_mm_sub_pd(x, _mm_loadu_pd(at)), magnitude), high);
        };
        // The Theiler test on the indices as doubles (exact below 2^31).
        const __m128d self = _mm_set1_pd(static_cast<double>(referenceIndex));
        const __m128d gap = _mm_set1_pd(static_cast<double>(window));
        __m128i sa = _mm_setzero_si128(), sb = sa, la = sa, lb = sa;
        for (; q + 4 <= to; q += 4) {
            __m128d oka = _mm_castsi128_pd(_mm_set1_epi32(-1)), okb = oka;
            if (Gapped) {
                const __m128d ga = _mm_sub_pd(self, _mm_loadu_pd(indexValue + q));
                const __m128d gb = _mm_sub_pd(self, _mm_loadu_pd(indexValue + q + 2));
                oka = _mm_cmpge_pd(_mm_and_pd(ga, magnitude), gap);
                okb = _mm_cmpge_pd(_mm_and_pd(gb, magnitude), gap);
            }
            for (int c = 1; c < mm; ++c) {
                const __m128d x = M > 0 ? kept[c] : _mm_set1_pd(reference[c * referenceStride]);
                const double* col = columns + c * stride + q;
                oka = _mm_and_pd(oka, within(x, col));
                okb = _mm_and_pd(okb, within(x, col + 2));
            }
            sa = _mm_sub_epi64(sa, _mm_castpd_si128(oka));
            sb = _mm_sub_epi64(sb, _mm_castpd_si128(okb));
            la = _mm_sub_epi64(la, _mm_castpd_si128(_mm_and_pd(oka, within(e, added + q))));
            lb = _mm_sub_epi64(lb, _mm_castpd_si128(_mm_and_pd(okb, within(e, added + q + 2))));
        }
        alignas(16) std::int64_t lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(sa, sb));
        shorter += lanes[0] + lanes[1];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(la, lb));
        longer += lanes[0] + lanes[1];
    }
#endif
    std::int64_t s = 0, l = 0;
    for (; q < to; ++q) {
        bool ok = true;
        for (int c = 1; c < mm; ++c)
            ok &= std::fabs(reference[c * referenceStride] - columns[c * stride + q]) <= r;
        if (Gapped) ok &= std::abs(referenceIndex - index[q]) >= window;
        s += ok;
        l += ok & (std::fabs(referenceAdded - added[q]) <= r);
    }
    shorter += s;
    longer += l;
}

}  // namespace

template <int M>
TemplatePairs TemplateMatches::pairsWith(int first, int last) const noexcept {
    TemplatePairs out;
    const std::ptrdiff_t stride = rows_;
    const bool gapped = window_ > 1;
    const auto run = [&](int from, int to, const double* ref, double e, int i) {
        if (gapped)
            matchRange<M, true>(columns_.data(), stride, added_.data(), index_.data(),
                                indexValue_.data(), from, to, ref, stride, e, i, m_, window_,
                                radius_, out.shorter, out.longer, wide_);
        else
            matchRange<M, false>(columns_.data(), stride, added_.data(), index_.data(),
                                 indexValue_.data(), from, to, ref, stride, e, i, m_, window_,
                                 radius_, out.shorter, out.longer, wide_);
    };
    // Its own box and the two after it: the pairs with the two boxes before
    // it are counted from those boxes.
    Runs runs;
    runs.offset = 0;
    runs.count = 3;
    for (int p = first; p < last; ++p) {
        // The reference's coordinates, read in place: column c at ref[c * stride].
        const double* ref = columns_.data() + p;
        const double e = added_[static_cast<std::size_t>(p)];
        const int i = index_[static_cast<std::size_t>(p)];
        follow(boxOf_[static_cast<std::size_t>(p)], ref[0], runs);
        // In its own box a reference pairs with the positions after it only.
        run(std::max(runs.from[0], p + 1), runs.to[0], ref, e, i);
        for (int t = 1; t < 3; ++t) run(runs.from[t], runs.to[t], ref, e, i);
    }
    return out;
}

template <int M>
void TemplateMatches::perTemplateWith(int first, int last, int* shorter,
                                      int* longer) const noexcept {
    const std::ptrdiff_t stride = rows_;
    Runs runs;  // the five boxes around the reference's
    runs.offset = -2;
    runs.count = 5;
    for (int p = first; p < last; ++p) {
        const double* ref = columns_.data() + p;
        const double e = added_[static_cast<std::size_t>(p)];
        const int i = index_[static_cast<std::size_t>(p)];
        std::int64_t s = 0, l = 0;
        follow(boxOf_[static_cast<std::size_t>(p)], ref[0], runs);
        for (int t = 0; t < 5; ++t) {
            const int from = runs.from[t], to = runs.to[t];
            if (window_ >= 2)
                matchRange<M, true>(columns_.data(), stride, added_.data(), index_.data(),
                                    indexValue_.data(), from, to, ref, stride, e, i, m_, window_,
                                    radius_, s, l, wide_);
            else
                matchRange<M, false>(columns_.data(), stride, added_.data(), index_.data(),
                                     indexValue_.data(), from, to, ref, stride, e, i, m_, window_,
                                     radius_, s, l, wide_);
        }
        // Window 1 excludes the self-match only, which the scan counted: a
        // template always matches itself, at length m + 1 when it has one.
        if (window_ == 1) {
            s -= 1;
            l -= e == e ? 1 : 0;
        }
        // At most rows matches each: they fit an int.
        shorter[i] = static_cast<int>(s);
        longer[i] = static_cast<int>(l);
    }
}

TemplatePairs TemplateMatches::countPairs(int first, int last) const noexcept {
    first = std::max(first, 0);
    last = std::min(last, rows_);
    switch (m_) {
        case 1:
            return pairsWith<1>(first, last);
        case 2:
            return pairsWith<2>(first, last);
        case 3:
            return pairsWith<3>(first, last);
        case 4:
            return pairsWith<4>(first, last);
        case 5:
            return pairsWith<5>(first, last);
        case 6:
            return pairsWith<6>(first, last);
        default:
            return pairsWith<0>(first, last);
    }
}

void TemplateMatches::countPerTemplate(int first, int last, int* shorter,
                                       int* longer) const noexcept {
    first = std::max(first, 0);
    last = std::min(last, rows_);
    switch (m_) {
        case 1:
            return perTemplateWith<1>(first, last, shorter, longer);
        case 2:
            return perTemplateWith<2>(first, last, shorter, longer);
        case 3:
            return perTemplateWith<3>(first, last, shorter, longer);
        case 4:
            return perTemplateWith<4>(first, last, shorter, longer);
        case 5:
            return perTemplateWith<5>(first, last, shorter, longer);
        case 6:
            return perTemplateWith<6>(first, last, shorter, longer);
        default:
            return perTemplateWith<0>(first, last, shorter, longer);
    }
}

}  // namespace chaosbox::entropies
