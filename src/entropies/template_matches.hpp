// Template matches of a delay-embedded series under the maximum norm, the
// counts behind sample entropy (Richman & Moorman 2000) and approximate
// entropy (Pincus 1991): templates of length m and m + 1 that lie within a
// radius r of each other, ties at the radius included, found through a
// wrapping row of boxes keyed by the last coordinate of the length-m templates
// (a counting sort), each box sorted by the first coordinate, so that the
// candidates of a reference in a box are one contiguous run: never by
// comparing all pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chaosbox::entropies {

// What a template count reads. Template i of length m is (x[i], x[i + tau],
// ..., x[i + (m - 1) tau]); the one of length m + 1 adds x[i + m tau].
struct TemplateInputs {
    const double* series = nullptr;  // finite values
    int length = 0;                  // samples in series
    int dimension = 1;               // m >= 1
    int delay = 1;                   // tau >= 1
    double radius = 0.0;             // r > 0, finite: a match when every |difference| <= r
    // Pairs (i, j) are used only when |i - j| >= theilerWindow; the pair
    // counts never use i = j, whatever the window.
    int theilerWindow = 0;
    // Templates of length m are i = 0 .. rows - 1 and those of length m + 1
    // i = 0 .. longerRows - 1, with longerRows <= rows <= length - (m - 1) tau
    // and longerRows <= length - m tau (sample entropy: both N - m tau;
    // approximate entropy: N - (m - 1) tau and N - m tau).
    int rows = 0;
    int longerRows = 0;
    // Boxes of the wrapping row (kMinBoxes .. kMaxBoxes), or 0 to choose
    // the count from the data and the row count.
    int boxes = 0;
    // Use the four-lane loop when the processor has AVX2 (x86-64); the
    // counts are the same either way, and the tests run both paths.
    bool wideLoop = true;
};

// Unordered pairs i < j of matching templates: `shorter` at length m among
// i, j < rows, `longer` at length m + 1 among i, j < longerRows.
struct TemplatePairs {
    std::int64_t shorter = 0;
    std::int64_t longer = 0;
};

// Box counts: boxes have half the side of a matching distance, so a match
// lies at most two boxes away, and five boxes keep the five scanned distinct.
constexpr int kMinBoxes = 5;
constexpr int kMaxBoxes = 1 << 24;

// True when the inputs meet every precondition above.
bool validTemplateInputs(const TemplateInputs& in) noexcept;

// The engine: the grid and the templates packed in box order, built once in
// the constructor (std::bad_alloc; std::invalid_argument for inputs that
// fail validTemplateInputs). Afterwards it is only read, so any number of
// threads may count disjoint ranges of packed positions at once; every count
// is an integer, so the totals do not depend on how the positions are cut.
class TemplateMatches {
public:
    explicit TemplateMatches(const TemplateInputs& inputs);
    TemplateMatches(const TemplateMatches&) = delete;
    TemplateMatches& operator=(const TemplateMatches&) = delete;

    // Packed positions 0 .. positions() - 1, one per template of length m.
    int positions() const noexcept { return rows_; }
    int boxes() const noexcept { return nb_; }

    // The pairs whose lower packed position lies in [first, last): each
    // unordered pair is counted once over the whole range 0 .. positions(),
    // from the box of its lower position and the two boxes after it.
    TemplatePairs countPairs(int first, int last) const noexcept;

    // For each template at packed position p in [first, last), with template
    // index i: shorter[i] = the number of templates j < rows with
    // |i - j| >= theilerWindow matching it at length m (j = i included when
    // the window is 0), and, when i < longerRows, longer[i] = the same among
    // j < longerRows at length m + 1 (longer[i] = 0 for i >= longerRows).
    // Ranges of positions write disjoint entries.
    void countPerTemplate(int first, int last, int* shorter, int* longer) const noexcept;

private:
    template <int M>
    TemplatePairs pairsWith(int first, int last) const noexcept;
    template <int M>
    void perTemplateWith(int first, int last, int* shorter, int* longer) const noexcept;
    // The run of positions of box k whose first coordinate matches x0.
    void window(int k, double x0, int& from, int& to) const noexcept;
    // The runs of boxes b + offset .. b + offset + count - 1 for a reference
    // with first coordinate x0, stepped on from those of the reference before
    // when it lay in the same box (and so had no larger first coordinate).
    struct Runs {
        int box = -1;
        int offset = 0, count = 0;
        int from[5] = {}, to[5] = {}, end[5] = {};
    };
    void follow(int b, double x0, Runs& runs) const noexcept;

    int m_, rows_, window_, nb_;
    double radius_;
    bool wide_ = false;               // the processor runs the four-lane loop
    double side_;                     // a little above the radius: twice the box side
    std::vector<int> boxStart_;       // nb + 1: box k holds positions boxStart_[k] .. [k+1] - 1
    std::vector<int> boxOf_;          // box of each packed position
    std::vector<int> index_;          // template index of each packed position
    std::vector<double> indexValue_;  // the same as doubles, for the vector loop
    std::vector<double> columns_;     // columns_[c * rows + p]: coordinate c, c < m
    std::vector<double> added_;       // x[i + m tau], NaN for i >= longerRows (never matches)
};

}  // namespace chaosbox::entropies
