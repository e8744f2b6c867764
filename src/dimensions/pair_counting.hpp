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

// The scratch and the fixed inputs of one pair count, obtained at once in the
// constructor (std::bad_alloc, std::length_error for an unusable boxesPerSide)
// and owned here: the grid over the matrix built at radii[0], the added
// coordinates of every row below partnerEnd in box order, the offsets of the
// added coordinates, and the counter of ordered radii when the list allows it
// (and has at least tableFromRadii radii). After construction the object is
// only read, so any number of threads may count blocks of reference vectors
// over it at once, each with its own Workspace.
//
// For row k >= 1 of a sweep the added coordinate of vector i is sample i + o_k
// with o_k = (columns + k - 1)*timeLag. For the rows j < partnerEnd <= n =
// seriesLength - (columns + D - 2)*timeLag, o_k <= seriesLength - n keeps
// every read inside the series.
class PairCounting {
public:
    PairCounting(const PairCountInputs& inputs, const PartnerRule& rule, int tableFromRadii = 1);
    PairCounting(const PairCounting&) = delete;
    PairCounting& operator=(const PairCounting&) = delete;

    int dimensions() const noexcept { return in_.dimensions; }
    int radiusCount() const noexcept { return in_.radiusCount; }
    int vectorCount() const noexcept { return static_cast<int>(in_.rows); }

    // Per-thread scratch of the walks: one partner list with the distances and
    // packed positions of its entries, and the reference's added coordinates.
    class Workspace {
    public:
        explicit Workspace(const PairCounting& count);
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        Workspace(Workspace&&) noexcept = default;  // owns its buffers only
        Workspace& operator=(Workspace&&) noexcept = default;

    private:
        friend class PairCounting;
        std::vector<int> list_;
        std::vector<double> distance_;
        std::vector<int> position_;
        std::vector<double> reference_;
    };

    // For each reference vector i = first .. last - 1 (0 <= first, last <= the
    // matrix rows), ascending: lists the partners within radii[0] that the
    // rule admits, walks each into sink (in list order: boxes in scan order,
    // ascending index within a box), then calls done(i).
    template <class Sink, class Done>
    void run(int first, int last, Workspace& workspace, Sink& sink, Done done) const noexcept {
        const bool ordered = in_.counter != nullptr;
        double* reference = workspace.reference_.data();
        for (int i = first; i < last; ++i) {
            const int count = partners(i, workspace);
            const int* list = workspace.list_.data();
            const double* distance = workspace.distance_.data();
            const int* position = workspace.position_.data();
            if (in_.dimensions > 1) {
                for (int k = 1; k < in_.dimensions; ++k)
                    reference[k] = in_.series[i + in_.offsets[k]];
            }
            if (ordered) {
                for (int t = 0; t < count; ++t)
                    walkPairOrdered(in_, reference, carried(position[t]), distance[t], sink);
            } else {
                for (int t = 0; t < count; ++t)
                    walkPair(in_, i, list[t], reference, carried(position[t]), distance[t], sink);
            }
            done(i);
        }
    }

private:
    // The partners of reference i into the workspace; returns their count.
    int partners(int i, Workspace& workspace) const noexcept;
    const double* carried(int position) const noexcept {
        return carried_.data() + static_cast<std::ptrdiff_t>(position) * (in_.dimensions - 1);
    }

    PartnerRule rule_;
    std::vector<std::ptrdiff_t> offsets_;
    std::optional<RadiusCounter> counter_;
    WalkInputs in_;
    neighbours::BoxGrid grid_;
    // carried_[p*(D-1) + k-1]: the coordinate that row k adds to the vector at
    // position p, for the rows below partnerEnd (the others are never partners).
    std::vector<double> carried_;
};

static_assert(!std::is_copy_constructible_v<PairCounting>);
static_assert(!std::is_copy_constructible_v<PairCounting::Workspace>);

}  // namespace chaosbox::dimensions
