// The nearest-neighbour statistics behind the choice of an embedding
// dimension, for a whole set of dimensions in one engine: false nearest
// neighbours (Kennel, Brown & Abarbanel 1992) and Cao's averaged ratios
// (Cao 1997), in the maximum norm with a Theiler window.
//
// For every dimension m of the set and every delay vector y_i(m), i = 0 ..
// R_m - 1 with R_m = n - m * delay (the vectors that also exist in dimension
// m + 1), the engine finds the nearest eligible vector y_j(m) (|i - j| >=
// max(window, 1), ties by ascending j) among those R_m vectors, and the
// nearest one at a distance above zero (Cao's rule for repeated vectors), and
// accumulates what both methods need from the distance d and the added
// coordinate's distance a = |x[i + m delay] - x[j + m delay]|.
//
// The delay embeddings are read in place from the series; the neighbours come
// from the exact search of src/neighbours/nearest.hpp, one search structure
// per dimension. (Seeding each row's search with its neighbours one dimension
// down does not pay: on Lorenz x the counts take as long without the seeds,
// which cost random reads of the other dimension's arrays, two ints a row a
// dimension, and an order between the dimensions' counts.)
//
// Shape: plan (the constructor), then for each stage s in 0 .. stages()-1:
// the tasks k < stageTasks(s) (serial call), then release(s) (serial);
// finish() adds the blocks' sums in block order. The first
// stageDimensions(s) tasks build the search structures of the stage's
// dimensions; the others count one block of one dimension each, the
// dimensions in turn, and may run only when ready(s, k) (their dimension
// built): the threads take the builds first, then the counts in any order,
// one Workspace per thread, a count task waiting until it is ready (a build
// is then running on another thread). Taken in ascending order, the counts
// of the first dimensions keep the threads busy while the structures of the
// later ones are still being built. The blocks follow the search structure's
// order of the rows, which depends on the data alone, so the result depends
// neither on how the tasks were spread over threads nor on the stages: a
// stage holds at most `dimensionsAtOnce` structures (memory grows with it,
// not the result). Every block writes only its own sums.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "neighbours/nearest.hpp"

namespace chaosbox::embedding {

struct FalseNeighboursInput {
    const double* x = nullptr;  // the series, finite
    int n = 0;
    int delay = 1;
    int theilerWindow = 0;
    const int* dimensions = nullptr;  // increasing, >= 1, with n - m delay >= 1
    int dimensionCount = 0;
    // False nearest neighbours: a neighbour is false by distance when a > rtol * d
    // and by size when max(d, a) > atol * scale (scale: the series' spread).
    double rtol = 10.0, atol = 2.0, scale = 1.0;
    // Whether Cao's sums (the neighbour at a positive distance) are wanted.
    bool cao = true;
};

// The sums of one dimension.
struct FalseNeighboursSums {
    int rows = 0;                     // R_m
    // False nearest neighbours over the rows with an eligible neighbour.
    std::int64_t vectors = 0;
    std::int64_t falseByDistance = 0, falseBySize = 0, falseByEither = 0;
    // Cao, over the rows with an eligible neighbour at a positive distance:
    // their count, the sum of max(d, a) / d, and the mean and the sum of
    // squared deviations of a (per block by Welford's update, the blocks
    // merged pairwise: Chan, Golub & LeVeque 1979).
    std::int64_t positiveVectors = 0;
    double ratioSum = 0.0, addedMean = 0.0, addedSquares = 0.0;
};

class FalseNeighbours {
public:
    // Requires the input as documented; dimensionsAtOnce >= 1.
    FalseNeighbours(const FalseNeighboursInput& input, int dimensionsAtOnce);
    ~FalseNeighbours();
    FalseNeighbours(const FalseNeighbours&) = delete;
    FalseNeighbours& operator=(const FalseNeighbours&) = delete;

    // Bytes the engine holds at most at once (for a memory check before it is
    // built), for n samples, the largest dimension `top` and `atOnce`
    // structures.
    static double bytesNeeded(int n, int top, int atOnce, int dimensionCount);

    int stages() const noexcept { return static_cast<int>((count_ + atOnce_ - 1) / atOnce_); }
    int stageDimensions(int stage) const noexcept;
    class Workspace {
    public:
        explicit Workspace(const FalseNeighbours& engine);

    private:
        friend class FalseNeighbours;
        std::unique_ptr<neighbours::NearestNeighbours::Workspace> search_;
    };

    // The tasks of the stage (allocates; serial, before them).
    int stageTasks(int stage);
    // Whether task k of the stage may run now (builds always may).
    bool ready(int stage, int task) const noexcept;
    // Task k of the stage: a build (std::bad_alloc) or a count.
    void run(int stage, int task, Workspace& workspace);
    // After the stage's tasks: frees what is left of its structures (each is
    // freed as soon as its last block is counted).
    void release(int stage);

    // The sums of every dimension, in the order of the input's dimensions.
    std::vector<FalseNeighboursSums> finish() const;

private:
    void build(int stage, int t);
    void count(int stage, int t, int block, Workspace& workspace) noexcept;

    FalseNeighboursInput in_;
    std::vector<int> dims_;
    int count_, atOnce_;
    std::vector<std::unique_ptr<neighbours::NearestNeighbours>> search_;  // per dimension index
    // Per dimension index, the sums of each block (the search's order of the
    // rows).
    std::vector<std::vector<FalseNeighboursSums>> partial_;
    // The first task of each dimension's counts in the running stage (as many
    // as its rows could need blocks), whether each dimension is built and
    // how many of its count tasks have not finished.
    std::vector<int> taskStart_;
    std::unique_ptr<std::atomic<bool>[]> built_;
    std::unique_ptr<std::atomic<int>[]> remaining_;
};

}  // namespace chaosbox::embedding
