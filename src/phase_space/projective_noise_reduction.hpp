// Local projective noise reduction (Grassberger, Hegger, Kantz, Schaffrath &
// Schreiber 1993, Chaos 3:127; Kantz & Schreiber, Nonlinear Time Series
// Analysis, 2nd ed., ch. 10.3.2).
//
// In delay space (delay 1, dimension m) the clean dynamics lies near a
// manifold of dimension q; the noise spreads the vectors off it in every
// direction. For every delay vector s_i the neighbourhood U_i (all vectors
// within a max-norm radius, the smallest radius of the ladder eps0 * sqrt(2)^j
// that holds at least k neighbours besides s_i) gives a centre of mass xi and a
// covariance matrix C. In the metric R = diag(r_1 .. r_m) the m - q directions
// of least variance of R C R (its eigenvectors a_1 .. a_{m-q} of the smallest
// eigenvalues) are taken as noise, and s_i is moved onto the local q-plane
// through xi:
//
//     theta_i = R^-1 sum_a a a^T R (xi - s_i).
//
// The standard weighting r_1 = r_m = 1000, r_c = 1 otherwise, makes the
// corrections of the first and last coordinates negligible: those coordinates
// are the least well determined by the dynamics (Kantz & Schreiber 10.3.2).
// Each correction then loses its mean over the neighbourhood (the bias of the
// centre of mass on a curved manifold). Every sample appears in up to m delay
// vectors; its correction is the mean of the corrections of its coordinate in
// each of them, coordinate c weighted by 1 / r_c^2 (so the edges, whose
// corrections are suppressed, do not dilute the others). One iteration computes
// every correction from the previous iterate and then applies them all.
//
// Shape of the work (threads bit-identical): begin() embeds the iterate, lays
// out the ladder of radii and picks the first grid from a sample of
// references. The neighbourhoods are found on grids of that rung and the ones
// above: a scan of the grid of rung G finds every vector within that radius
// with its distance, and so the exact neighbour count at every rung up to G.
// buildLevel() fills the next grid; correct(from, to)
// computes the corrections of pending references [from, to) that reach k
// neighbours at one of its rungs, each from its own neighbourhood alone, so
// any split of the pending list over threads gives the same numbers;
// endLevel() keeps the references still short of k neighbours, in ascending
// order, for the next grid. buildCurvatureLevel() and removeCurvature(from,
// to) revisit the grids for the curvature step; finish() adds the
// corrections to the series, each sample's in the fixed order of its
// coordinates.
#pragma once

#include <cstddef>
#include <vector>

#include "neighbours/box_grid.hpp"

namespace chaosbox::phase_space {

struct ProjectiveSettings {
    int dimension = 5;          // m >= 2
    int manifoldDimension = 3;  // q, 1 <= q < m
    int minNeighbours = 30;     // k >= 1, not counting the reference itself
    double minRadius = 0.0;     // eps0 > 0
    bool weighted = true;       // the standard weighting; false: Euclidean metric
};

// The weight of the first and last coordinates in the standard weighting.
constexpr double kEdgeWeight = 1000.0;
// The ladder of radii: eps0 * kRadiusStep^j, at most kMaxLevels of them (the
// last taking every vector as a neighbour).
constexpr double kRadiusStep = 1.4142135623730951;
constexpr int kMaxLevels = 256;
// The largest embedding dimension m handled (the m x m eigenproblem per vector).
constexpr int kMaxProjectiveDimension = 64;

// Settings the engine accepts for a series of n samples: 2 <= m <= 64 and
// m <= n - k (so that a vector can have k neighbours), 1 <= q < m, k >= 1,
// eps0 finite and at least twice the smallest normal double (so that the
// grid's half-radius boxes are exact).
bool validProjectiveSettings(long long n, const ProjectiveSettings& s) noexcept;

// Bytes of scratch an engine for n samples and `workers` workspaces obtains
// (the embedding, its packed copy, two sets of corrections, the grid).
double projectiveScratchBytes(long long n, int m, int workers) noexcept;

// Eigen-decomposition of the symmetric m x m matrix a (row-major, overwritten)
// by cyclic Jacobi rotations: eigenvalues ascending into values, the
// eigenvector of values[k] in column k of vectors (row-major m x m). The
// rotations run in a fixed order, so the result depends only on a.
void symmetricEigen(double* a, int m, double* values, double* vectors) noexcept;

// Per-thread scratch of correct() (std::bad_alloc).
class ProjectiveWorkspace {
public:
    explicit ProjectiveWorkspace(int vectorCount, int m);

private:
    friend class ProjectiveNoiseReduction;
    std::vector<int> list_;        // neighbour positions (N)
    std::vector<double> distance_;  // their max-norm distances (N)
    std::vector<double> sum_;      // m
    std::vector<double> moment_;   // m x m
    std::vector<double> values_;   // m
    std::vector<double> vectors_;  // m x m
    std::vector<double> shift_;    // m
};

class ProjectiveNoiseReduction {
public:
    // Obtains all scratch for a series of n samples (std::bad_alloc,
    // std::length_error). Requires validProjectiveSettings(n, s).
    ProjectiveNoiseReduction(long long n, const ProjectiveSettings& s);
    ProjectiveNoiseReduction(const ProjectiveNoiseReduction&) = delete;
    ProjectiveNoiseReduction& operator=(const ProjectiveNoiseReduction&) = delete;

    int vectorCount() const noexcept { return n_; }

    // Starts an iteration on the n samples of `series` (finite values); the
    // workspace serves the sample that picks the first grid.
    void begin(const double* series, ProjectiveWorkspace& work) noexcept;
    // Builds the next grid (the first grid's rung, then one rung up each
    // time); false when no reference is pending (the iteration's
    // corrections are all known).
    bool buildLevel() noexcept;
    // References pending on this grid.
    int pending() const noexcept { return static_cast<int>(pendingCount_); }
    // Computes the corrections of the pending references from .. to-1 that
    // have k neighbours within the radius of some rung of this grid (the
    // smallest such rung), or all of them on the last rung, where every
    // vector lies within the radius. Reads shared state and writes only those
    // references' corrections and rungs, so disjoint ranges may run on
    // several threads at once.
    void correct(int from, int to, ProjectiveWorkspace& work) noexcept;
    // Keeps the references still pending, in ascending order.
    void endLevel() noexcept;
    // The second sweep, once every correction is known: the next grid that
    // corrected some reference (false after the last), whose references
    // become the pending ones.
    bool buildCurvatureLevel() noexcept;
    // Subtracts from each correction of pending references from .. to-1 the
    // mean correction over its neighbourhood (itself included): on a curved
    // manifold the centre of mass lies inside the curve, and that bias is
    // shared by the neighbours' corrections, the noise is not (Kantz &
    // Schreiber 10.3.2). Thread-safe over disjoint ranges.
    void removeCurvature(int from, int to, ProjectiveWorkspace& work) noexcept;
    // Adds the mean correction of each sample to series (the series given to
    // begin(), or a copy of it) and returns the mean squared correction.
    double finish(double* series) const noexcept;

    // One whole iteration on one thread: begin, every grid, finish.
    double iterate(double* series, ProjectiveWorkspace& work);

private:
    int scan(int i, int* list, double* distance) const noexcept;
    static int within(int* list, const double* distance, int count, double radius) noexcept;
    int gridOf(int rung) const noexcept;
    int firstGrid(ProjectiveWorkspace& work) noexcept;
    void correctOne(int i, ProjectiveWorkspace& work, int count) noexcept;

    int n_;          // delay vectors
    long long len_;  // samples
    ProjectiveSettings s_;
    double span_ = 0.0;
    int rungs_ = 0;   // rungs of the ladder; the last holds every vector
    int gridRung_ = -1;  // rung of the grid built
    int low_ = 0;     // lowest rung not yet examined
    int firstGrid_ = 0;  // rung of the first grid of the iteration
    std::vector<double> weights_;      // r_c
    std::vector<double> inverseSquares_;  // 1 / r_c^2
    std::vector<double> matrix_;       // N x m column-major embedding
    std::vector<double> corrections_;  // N x m, row i: theta_i
    std::vector<int> pending_;
    std::vector<int> levelOf_;      // 1 + rung of each reference's neighbourhood; 0: pending
    std::vector<double> curved_;    // N x m, corrections less their neighbourhood mean
    std::vector<double> radii_;     // the radius of each rung
    int curvatureLow_ = 0;
    std::size_t pendingCount_ = 0;
    std::vector<int> boxStart_;
    neighbours::BoxGrid grid_;
};

// The whole reduction on one thread: `iterations` iterations in place on the
// n samples of series. Returns false (series untouched) when the settings are
// not valid; throws std::bad_alloc before writing.
bool projectiveNoiseReduction(double* series, long long n, const ProjectiveSettings& s,
                              int iterations);

}  // namespace chaosbox::phase_space
