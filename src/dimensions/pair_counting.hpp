// The pair count behind the correlation sums (Grassberger & Procaccia 1983) and
// the generalized sums: one box-assisted search per reference vector at the
// largest radius and the smallest dimension, then the prefix walks of every
// partner over the radii and the embedding dimensions.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include "dimensions/prefix_walks.hpp"
#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

// What a pair count reads, all of it the caller's: the matrix (rows x columns,
// column by column) at the smallest dimension, the radii, and for a sweep over
// dimensions > 1 the series the matrix embeds with delay timeLag.
struct PairCountInputs {
    const double* series = nullptr;  // read only when dimensions > 1
    const double* phaseSpace = nullptr;
    int rows = 0;
    int columns = 1;
    int timeLag = 0;
    int dimensions = 1;  // D: rows of the output, dimensions columns .. columns + D - 1
    const double* radii = nullptr;
    int radiusCount = 1;
    int boxesPerSide = 3;
};

// Which partners j of a reference vector i are walked: those below partnerEnd
// with j - i >= gap and, when bothSides, also those with i - j >= gap (gap >= 1,
// so i itself never is).
struct PartnerRule {
    int partnerEnd = 0;
    int gap = 1;
    bool bothSides = false;
};

// A partner still counting at the rows walked so far: its packed position and
// its prefix at the last row.
struct Alive {
    int position;
    int prefix;
};

// The size limit of the radius counter's direct table for a pair count over
// `rows` vectors: 32 entries (64 bytes) per vector, at least 2^16 and at most
// 2^21 entries.
std::size_t directTableLimit(std::ptrdiff_t rows) noexcept;

// The ordered walk of one reference over its partners t = 0 .. count-1
// (packed position position[t], max-norm distance distance[t] over the matrix
// columns, below the largest radius), for the rows 0 .. dimensions-1. Row 0's
// prefix is the number of radii above the distance; row k's the smaller of
// row k-1's and the number of radii above |reference[k] - column k-1 at the
// partner| (carried + (k-1)*stride: the partners' added coordinates in box
// order). Each row's prefix is counted at sink.row(k)[p]; the partners whose
// prefix is still positive are kept in alive, in place and in order, so that
// no branch depends on where a pair's walk ends. Rows are walked two at a
// time: a partner that drops out at the first of them is walked once more and
// counted at p = 0 of the second (a bin no sum reads). This is the hot spot of
// the correlation sums, out of line so that the lookup's fields stay in
// registers.
void orderedWalk(const RadiusCounter::View& radii, const double* distance, const int* position,
                 int count, const double* reference, const double* carried,
                 std::ptrdiff_t stride, int dimensions, Alive* alive,
                 PrefixHistogram& sink) noexcept;

// The scratch and the fixed inputs of one pair count, obtained at once in the
// constructor (std::bad_alloc, std::length_error for an unusable boxesPerSide)
// and owned here: the grid over the matrix built at radii[0], the added
// coordinates of every row below partnerEnd in box order, the offsets of the
// added coordinates, and the counter of ordered radii when the list allows it.
// After construction the object is
// only read, so any number of threads may count blocks of reference vectors
// over it at once, each with its own Workspace.
//
// For row k >= 1 of a sweep the added coordinate of vector i is sample i + o_k
// with o_k = (columns + k - 1)*timeLag. For the rows j < partnerEnd <= n =
// seriesLength - (columns + D - 2)*timeLag, o_k <= seriesLength - n keeps
// every read inside the series.
class PairCounting {
public:
    PairCounting(const PairCountInputs& inputs, const PartnerRule& rule);
    PairCounting(const PairCounting&) = delete;
    PairCounting& operator=(const PairCounting&) = delete;

    int dimensions() const noexcept { return in_.dimensions; }
    int radiusCount() const noexcept { return in_.radiusCount; }
    int vectorCount() const noexcept { return static_cast<int>(in_.rows); }

    // Per-thread scratch of the walks: one partner list (the packed positions
    // of the partners and their distances) and the reference's added
    // coordinates.
    class Workspace {
    public:
        explicit Workspace(const PairCounting& count);
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        Workspace(Workspace&&) noexcept = default;  // owns its buffers only
        Workspace& operator=(Workspace&&) noexcept = default;

    private:
        friend class PairCounting;
        std::vector<double> distance_;
        std::vector<int> position_;
        std::vector<Alive> alive_;
        std::vector<double> reference_;
    };

    // For each reference vector i = first .. last - 1 (0 <= first, last <= the
    // matrix rows), ascending: lists the partners within radii[0] that the
    // rule admits, walks each into sink (in the order of the search: boxes in
    // scan order, ascending index within a box), then calls done(i). The sink (a
    // PrefixHistogram) counts the pairs by their prefix p at each row k; the
    // ordered walk counts p = 0 (the pair counts in none of the row's cells)
    // too.
    template <class Sink, class Done>
    void run(int first, int last, Workspace& workspace, Sink& sink, Done done) const noexcept {
        const int D = in_.dimensions;
        double* reference = workspace.reference_.data();
        const double* distance = workspace.distance_.data();
        const int* position = workspace.position_.data();
        const std::ptrdiff_t stride = in_.rows;
        for (int i = first; i < last; ++i) {
            const int count = partners(i, workspace);
            for (int k = 1; k < D; ++k) reference[k] = in_.series[i + in_.offsets[k]];
            if (in_.counter == nullptr) {
                const int* points = grid_.boxedPoints();
                for (int t = 0; t < count; ++t)
                    walkPair(in_, i, points[position[t]], reference, carried_.data(), position[t],
                             stride, distance[t], sink);
                done(i);
                continue;
            }
            orderedWalk(in_.counter->view(), distance, position, count, reference, carried_.data(),
                        stride, D, workspace.alive_.data(), sink);
            done(i);
        }
    }

    // The search alone for the references first .. last - 1: the number of
    // partners listed (the benchmark's phase timer; the counts need run()).
    long long listPartners(int first, int last, Workspace& workspace) const noexcept {
        long long listed = 0;
        for (int i = first; i < last; ++i) listed += partners(i, workspace);
        return listed;
    }

private:
    // The partners of reference i into the workspace; returns their count.
    int partners(int i, Workspace& workspace) const noexcept;
    template <int Columns>
    int partnersWith(int i, Workspace& workspace) const noexcept;

    PartnerRule rule_;
    int subdivision_;  // 1, or 2 for boxes of side radii[0] / 2
    std::vector<std::ptrdiff_t> offsets_;
    std::optional<RadiusCounter> counter_;
    WalkInputs in_;
    neighbours::BoxGrid grid_;
    // carried_[(k-1)*N + p]: the coordinate that row k adds to the vector at
    // position p, for the rows below partnerEnd (the others are never partners):
    // one column per row, so that the walk of a row reads one array.
    std::vector<double> carried_;
};

static_assert(!std::is_copy_constructible_v<PairCounting>);
static_assert(!std::is_copy_constructible_v<PairCounting::Workspace>);

}  // namespace chaosbox::dimensions
