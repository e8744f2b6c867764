// Fixed-mass information dimension (Badii & Politi 1985): for each mass, the mean
// log10 distance from a reference vector to its k-th nearest eligible vector, with
// the Theiler (1987) window, found by box-assisted searches of growing radius.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::dimensions {

// Neighbour order k and index limit E of one mass. Eligible partners j of a
// reference vector i satisfy |i - j| > w and j <= E.
struct FixedMassOrder {
    bool valid = false;          // false when no order k >= 1 follows from the arguments
    int k = 0;
    std::int64_t indexLimit = 0;  // E; equals N when the cap is not in force
    bool capped = false;          // the cap is in force: k = maxNeighbours, E < N
};

// k = trunc(fixedMass * N') + 1 with N' = N - (2w + 1). When k > maxNeighbours,
// the candidates shrink to vectors 0 .. E with E = 2w + 1 + trunc(N' * maxNeighbours
// / k) (product exact, quotient in double, uncapped k) and k = maxNeighbours.
// Any int arguments are safe; not valid when fixedMass is NaN or so negative
// that k < 1, or when the cap leaves k < 1 (maxNeighbours < 1).
FixedMassOrder fixedMassOrder(double fixedMass, int vectorCount, int theilerWindow,
                              int maxNeighbours) noexcept;

// The largest (max - min) over the m columns of the N x m matrix, or NaN when a
// coordinate is not finite. 0 for no data.
double largestCoordinateRange(const double* phaseSpace, int vectorCount, int embeddingDim) noexcept;

// True when an estimate can be formed from these arguments at all (d1 checks
// it before any grid exists): initialRadius > 0, radiusFactor > 1, m >= 1 and
// referenceCount <= vectorCount. A radius that cannot grow, or is not a
// positive number, would leave the passes without an end; so would reference
// vectors that do not exist.
bool fixedMassRunnable(int vectorCount, int embeddingDim, double initialRadius,
                       double radiusFactor, int referenceCount) noexcept;

// What informationDimension settles before any grid exists, for all masses at
// once: runs is false when no mass gets as far as the grid, and every entry
// is then `common` (0 / referenceCount for referenceCount <= 0, else NaN);
// otherwise range is the largest coordinate range (the data do not change
// between masses: one scan for all of them).
struct FixedMassPlan {
    bool runs = false;
    double common = 0.0;
    double range = 0.0;
};

FixedMassPlan fixedMassPlan(const double* phaseSpace, int vectorCount, int embeddingDim,
                            const double* fixedMasses, int massCount, double initialRadius,
                            double radiusFactor, int referenceCount, int theilerWindow,
                            int maxNeighbours) noexcept;

// ---------------------------------------------------------------------------
// Pass interface, for callers that split the searches over threads.
//
// The passes of one mass run over one grid: each pass builds it at the pass's
// radius (r0, r0 * factor, ...), searches every pending reference vector, and
// then the vectors that found k eligible neighbours leave with their term.
// A vector's term and the pass it leaves at do not depend on the others, so
// the searches of a pass may be cut into any blocks, on any threads; the terms
// are kept in the serial order (pass by pass, ascending index within a pass)
// when the pass ends, and the mean adds them in that order. d1 is, exactly
// (after its checks of the arguments, see d1):
//
//   FixedMassPasses passes(phaseSpace, N, m, nb, boxStart, referenceCount);
//   FixedMassPasses::Lists lists(passes);                    // per thread
//   passes.start(order, r0, factor, w, range);
//   do {
//       passes.buildGrid();                                  // one thread
//       passes.search(0, passes.pending(), lists);           // any blocks, any threads
//   } while (passes.finishPass());                           // one thread
//   return passes.mean();
//
// with order = fixedMassOrder(...) valid and range = largestCoordinateRange(...)
// not NaN. A pass costs one grid build (O(N)) and the searches of the pending
// vectors, so a caller that checks for an interrupt between passes and between
// blocks of kSearchBlock searches never waits long.
// ---------------------------------------------------------------------------

class FixedMassPasses {
public:
    // Searches per block of the callers that split a pass.
    static constexpr int kSearchBlock = 64;

    // Scratch for the reference vectors 0 .. referenceCount-1 (0 <= referenceCount
    // <= N) of the N x m matrix: the grid (box table in the caller's boxStart
    // unless that is null), the pending list and the terms. Everything is
    // obtained here (std::length_error for an unusable boxesPerSide,
    // std::bad_alloc); the passes only use it. Requires embeddingDim >= 1.
    FixedMassPasses(const double* phaseSpace, int vectorCount, int embeddingDim,
                    int boxesPerSide, int* boxStart, int referenceCount);
    FixedMassPasses(const FixedMassPasses&) = delete;
    FixedMassPasses& operator=(const FixedMassPasses&) = delete;

    // Per-thread scratch of the searches: one neighbour list with its
    // distances (N entries each).
    class Lists {
    public:
        explicit Lists(const FixedMassPasses& passes);
        Lists(const Lists&) = delete;
        Lists& operator=(const Lists&) = delete;
        Lists(Lists&&) noexcept = default;  // owns its buffers only
        Lists& operator=(Lists&&) noexcept = default;

    private:
        friend class FixedMassPasses;
        std::vector<int> neighbours_;
        std::vector<double> distances_;
    };

    // Starts a mass: every reference vector pending, the first pass at
    // initialRadius (> 0), the radius multiplied by radiusFactor (> 1) after
    // each pass. order valid; range the largest coordinate range (not NaN).
    void start(const FixedMassOrder& order, double initialRadius, double radiusFactor,
               int theilerWindow, double range) noexcept;

    // Vectors still pending in the current pass.
    int pending() const noexcept { return pendingCount_; }

    // Builds the grid at the current pass's radius. No search may run meanwhile.
    void buildGrid() noexcept;

    // Searches the pending entries first .. last - 1 (0 <= first <= last <=
    // pending()) at the current radius. Blocks of one pass with disjoint
    // ranges may run at once on several threads, each with its own Lists.
    void search(int first, int last, Lists& lists) noexcept;

    // Ends the pass once every pending entry was searched: the vectors that
    // found k eligible neighbours leave, in ascending order. True when another
    // pass follows; false when none is pending, or after a pass whose radius
    // exceeded the range or could not grow any further (the mass is then
    // incomplete and its mean NaN).
    bool finishPass() noexcept;

    // The mean log10 k-th neighbour distance over the reference vectors, their
    // terms added in the serial order; NaN when the passes ended incomplete.
    double mean() const noexcept;

    // A whole mass on the calling thread with lists: start, then the passes.
    double run(const FixedMassOrder& order, double initialRadius, double radiusFactor,
               int theilerWindow, double range, Lists& lists) noexcept;

    int referenceCount() const noexcept { return references_; }
    int vectorCount() const noexcept { return grid_.vectorCount(); }

private:
    neighbours::BoxGrid grid_;
    int references_;
    FixedMassOrder order_;
    double radius_ = 0.0, factor_ = 0.0, range_ = 0.0;
    int window_ = 0, lastEligible_ = -1;
    int pendingCount_ = 0, leftCount_ = 0;
    bool complete_ = true;
    std::vector<int> pending_;          // ascending vector indices
    std::vector<unsigned char> leaves_;  // per pending entry: found k this pass
    std::vector<double> found_;         // per pending entry: its term if it leaves
    std::vector<double> terms_;         // terms of the vectors that left, in the serial order
};

static_assert(!std::is_copy_constructible_v<FixedMassPasses>);

// The passes of several masses at once. The radius of pass p is r0 * factor^p
// for every mass, so a group of masses shares each pass's grid and each
// reference vector's search: a vector is searched once per pass for all the
// masses it is still pending for, and each of those masses takes its k-th
// nearest eligible distance from that one list. Each mass keeps its terms in
// its own serial order (pass by pass, ascending index within a pass), so its
// mean is FixedMassPasses' bit for bit. One grid build and one search per
// pass instead of one per mass and pass; the pending work of all the masses
// fills each pass, which keeps many threads busy in the later passes too.
//
//   FixedMassSweep sweep(phaseSpace, N, m, nb, boxStart, referenceCount, G);
//   FixedMassSweep::Lists lists(sweep);                       // per thread
//   sweep.start(orders, count, r0, factor, w, range);        // count <= G
//   while (sweep.pending() > 0) {
//       sweep.buildGrid();                                    // one thread
//       sweep.search(0, sweep.pending(), lists);              // any blocks, any threads
//       if (!sweep.finishPass()) break;                       // one thread
//   }
//   sweep.mean(t) for t < count
class FixedMassSweep {
public:
    // At most kMaxGroup masses a group (a bit each in a pending entry's mask).
    static constexpr int kMaxGroup = 16;

    // The mass group size for referenceCount vectors and massCount masses:
    // up to kMaxGroup, fewer where the group's per-vector scratch (17 bytes
    // per vector and mass) would pass 64 MB.
    static int groupSize(int referenceCount, int massCount) noexcept;

    // Scratch for the reference vectors 0 .. referenceCount-1 and groups of
    // up to group masses (1 <= group <= kMaxGroup), all obtained here
    // (std::length_error for an unusable boxesPerSide, std::bad_alloc).
    FixedMassSweep(const double* phaseSpace, int vectorCount, int embeddingDim, int boxesPerSide,
                   int* boxStart, int referenceCount, int group);
    FixedMassSweep(const FixedMassSweep&) = delete;
    FixedMassSweep& operator=(const FixedMassSweep&) = delete;

    // Per-thread scratch: one neighbour list with its distances and the
    // eligible distances of one mass (N entries each).
    class Lists {
    public:
        explicit Lists(const FixedMassSweep& sweep);
        Lists(const Lists&) = delete;
        Lists& operator=(const Lists&) = delete;
        Lists(Lists&&) noexcept = default;
        Lists& operator=(Lists&&) noexcept = default;

    private:
        friend class FixedMassSweep;
        std::vector<int> neighbours_;
        std::vector<double> distances_, eligible_;
    };

    // Starts orders[0 .. count-1] (each valid; count <= the group size): every
    // reference pending for every mass, the first pass at initialRadius.
    void start(const FixedMassOrder* orders, int count, double initialRadius,
               double radiusFactor, int theilerWindow, double range) noexcept;

    // Reference vectors pending for at least one mass of the group.
    int pending() const noexcept { return pendingCount_; }
    // The (mass, vector) terms still to be found.
    long long pendingTerms() const noexcept { return pendingTerms_; }

    void buildGrid() noexcept;
    // Searches the pending entries first .. last - 1 (disjoint ranges may run
    // at once on several threads, each with its own Lists).
    void search(int first, int last, Lists& lists) noexcept;
    // As FixedMassPasses::finishPass, for all the masses at once: false when
    // none is pending, or when the radius cannot go on (the masses still
    // pending are then incomplete).
    bool finishPass() noexcept;
    // Mass t's mean (NaN when it ended incomplete).
    double mean(int t) const noexcept;

    int vectorCount() const noexcept { return grid_.vectorCount(); }

private:
    struct Mass {
        int k = 1;
        int lastEligible = -1;
        int left = 0;
        bool complete = true;
    };
    neighbours::BoxGrid grid_;
    int references_, group_;
    int count_ = 0;
    Mass masses_[kMaxGroup];
    double radius_ = 0.0, factor_ = 0.0, range_ = 0.0;
    int window_ = 0;
    int pendingCount_ = 0;
    long long pendingTerms_ = 0;
    std::vector<int> pending_;             // ascending vector indices
    std::vector<std::uint32_t> waiting_;   // per pending entry: the masses it is pending for
    std::vector<std::uint32_t> leaving_;   // per pending entry: the masses it leaves this pass
    std::vector<double> found_;            // per pending entry and mass: the term if it leaves
    std::vector<double> terms_;            // per mass, references_ terms in its serial order
};

static_assert(!std::is_copy_constructible_v<FixedMassSweep>);

// One mass. referenceCount <= 0: 0 / referenceCount without any grid. NaN
// without any grid when no estimate can be formed: initialRadius not > 0,
// radiusFactor not > 1, referenceCount > vectorCount, embeddingDim < 1, no
// valid order, a coordinate that is not finite. Otherwise the block run above.
// Throws what FixedMassPasses' constructor throws, before writing boxStart.
double d1(const double* phaseSpace, int vectorCount, int embeddingDim, double fixedMass,
          double initialRadius, double radiusFactor, int boxesPerSide, int* boxStart,
          int referenceCount, int theilerWindow, int maxNeighbours);

// d1 for masses[0 .. massCount-1] into meanLogRadii, the scratch shared by all
// masses. massCount <= 0 writes nothing. When it throws (before any mass is run),
// meanLogRadii and boxStart are as on entry.
void informationDimension(const double* phaseSpace, int vectorCount, int embeddingDim,
                          const double* fixedMasses, int massCount, double initialRadius,
                          double radiusFactor, int boxesPerSide, int* boxStart,
                          int referenceCount, int theilerWindow, int maxNeighbours,
                          double* meanLogRadii);

}  // namespace chaosbox::dimensions
