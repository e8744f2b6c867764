// The streamed recurrence plot (src/recurrence/streaming): each row's list
// against a brute-force distance test, the streamed histograms against
// getHistograms of those lists, and the same histograms (white lines
// included) for every band size and for bands merged out of order (as
// workers deliver them); the picture and the distance cells add up to the
// recurrence points.
#include <algorithm>
#include <memory>

#include "chaosbox.h"
#include "fuzz_input.hpp"
#include "recurrence/streaming.hpp"

using namespace chaosbox::recurrence;

// Builds a recurrence stream of one of three kinds and derives its results along several routes
// that must agree. Row lists come first and give the total number of points; histograms, picture
// and visited pairs are then held against that total. The histograms of a single band covering all
// rows serve as the reference for other band sizes and for bands counted by two workers. The
// stream is shared throughout, while a worker carries the working state of whoever calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chaosbox::fuzz::Input in(data, size);
    const int n = in.range(1, 48), m = in.range(1, 3);
    StreamSettings s;
    s.radius = in.range(1, 40) / 8.0;
    s.norm = static_cast<Norm>(in.range(0, 2));
    s.theilerWindow = in.range(0, 4);
    s.minVertical = in.range(1, 4);
    s.minDiagonal = in.range(1, 4);
    s.boxesPerSide = in.range(3, 10);
    s.kind = static_cast<PlotKind>(in.range(0, 2));
    s.radiusY = in.range(1, 40) / 8.0;
    std::vector<double> x = in.values(static_cast<std::size_t>(n) * m, true);
    // A joint plot compares the same pair of times in both series, so the row counts must match; a
    // cross plot measures distances between rows of x and y, so the column counts must.
    const int ny = s.kind == PlotKind::joint ? n : in.range(1, 40);
    const int my = s.kind == PlotKind::cross ? m : in.range(1, 3);
    std::vector<double> y = in.values(static_cast<std::size_t>(ny) * my, true);
    for (auto& v : x) v = std::fmod(v, 1e6);  // keep box coordinates in range
    for (auto& v : y) v = std::fmod(v, 1e6);
    const bool second = s.kind != PlotKind::recurrence;
    RecurrenceStream stream(x.data(), n, m, s, second ? y.data() : nullptr, second ? ny : 0,
                            second ? my : 0);
    const int cols = stream.columnCount();
    StreamWorker worker(stream);
    std::vector<int> row(static_cast<std::size_t>(cols));
    std::vector<std::vector<int>> lists(static_cast<std::size_t>(n));
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        // Only the first count entries belong to this row; the buffer is reused, so they are
        // copied out at once.
        const int count = stream.row(i, row.data(), worker);
        lists[i].assign(row.begin(), row.begin() + count);
        total += count;
        FUZZ_CHECK(std::is_sorted(lists[i].begin(), lists[i].end()));
        // The direct distance test covers the plain recurrence plot; for the other kinds the lists
        // are checked for order and for their total.
        if (s.kind != PlotKind::recurrence) continue;
        std::vector<int> want;
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) >= std::max(s.theilerWindow, 1) &&
                vectorDistance(x.data(), n, m, i, j, s.norm) < s.radius)
                want.push_back(j);
        FUZZ_CHECK(lists[i] == want);
    }

    const int lines = stream.lineSize(), rs = stream.recurrenceSize();
    std::vector<int> v(lines), d(lines), r(rs), w(lines);
    // A band of n rows takes the plot in one piece, which makes these arrays the reference for the
    // later runs.
    const std::int64_t points = streamHistograms(stream, n, v.data(), d.data(), r.data(), w.data());
    FUZZ_CHECK(points == total);
    if (stream.symmetric()) {
        int C = 1;
        for (auto& l : lists) C = std::max<int>(C, static_cast<int>(l.size()));
        // getHistograms reads a column-major matrix as wide as the longest list, with the row
        // lengths in counts. The width is at least 1, so the matrix has storage even when no row
        // has a point.
        std::vector<int> matrix(static_cast<std::size_t>(n) * C, 0), counts(n);
        for (int i = 0; i < n; ++i) {
            counts[i] = static_cast<int>(lists[i].size());
            for (int c = 0; c < counts[i]; ++c) matrix[i + static_cast<std::size_t>(c) * n] = lists[i][c];
        }
        std::vector<int> gv(n), gd(n), gr(n);
        getHistograms(matrix.data(), counts.data(), &n, &s.minVertical, &s.minDiagonal, gv.data(),
                      gd.data(), gr.data());
        // gv has n entries, so the first n of v are compared; the white lines in w have no
        // counterpart here.
        FUZZ_CHECK(std::equal(gv.begin(), gv.end(), v.begin()));
        FUZZ_CHECK(std::equal(gd.begin(), gd.end(), d.begin()));
        FUZZ_CHECK(std::equal(gr.begin(), gr.end(), r.begin()));
    }

    // Other band sizes, and bands counted by separate workers and delivered
    // in reverse order.
    const int bandRows = in.range(1, n);
    std::vector<int> v2(lines), d2(lines), r2(rs), w2(lines);
    FUZZ_CHECK(streamHistograms(stream, bandRows, v2.data(), d2.data(), r2.data(), w2.data()) == points);
    FUZZ_CHECK(v2 == v && d2 == d && r2 == r && w2 == w);
    // Rounds up so a short last band is counted: 48 rows in bands of 7 make 7 bands, the last
    // covering rows 42 to 47.
    const int bands = (n + bandRows - 1) / bandRows;
    std::vector<std::unique_ptr<StreamWorker>> workers;
    for (int k = 0; k < 2; ++k) workers.emplace_back(new StreamWorker(stream));
    OrderedMerge merge(stream, bands);
    for (int b = bands - 1; b >= 0; --b)
        merge.deliver(b, stream.countBand(b * bandRows, std::min(n, (b + 1) * bandRows), *workers[b % 2]));
    // Comes after the last delivery and before merged() is read, since bands arrive from last to
    // first.
    merge.finish();
    // Plain pointers for the call; ownership stays with workers, which must outlive it.
    std::vector<StreamWorker*> all{workers[0].get(), workers[1].get()};
    std::vector<int> v3(lines), d3(lines), r3(rs), w3(lines);
    FUZZ_CHECK(finishHistograms(stream, all, merge.merged(), v3.data(), d3.data(), r3.data(), w3.data()) == points);
    FUZZ_CHECK(v3 == v && d3 == d && r3 == r && w3 == w);

    // The picture: every recurrence point once (a symmetric plot's main
    // diagonal is not a recurrence point of the lists either).
    const int rb = in.range(1, 6), cb = in.range(1, 6);
    // The picture gets no more cells per side than the plot has rows or columns.
    std::vector<std::int64_t> cells(static_cast<std::size_t>(std::min(rb, n)) * std::min(cb, cols), 0);
    StreamWorker picture(stream);
    stream.addDensity(0, n, picture, std::min(rb, n), std::min(cb, cols), cells.data());
    std::int64_t sum = 0;
    for (auto c : cells) sum += c;
    FUZZ_CHECK(sum == total);

    // A joint plot is left out because a pair there has two distances, one per series.
    if (s.kind != PlotKind::joint) {
        DistanceCells tally(s.radius / 2, s.radius, in.range(1, 8));
        StreamWorker visiting(stream);
        std::int64_t pairs = 0;
        stream.visitPairs(0, n, visiting, [&](double dist) {
            tally.add(dist);
            ++pairs;
        });
        std::int64_t counted = 0;
        for (auto c : tally.counts) counted += c;
        FUZZ_CHECK(counted == pairs);
        // A symmetric plot visits a pair once while the lists hold it as (i, j) and (j, i), so 10
        // list entries mean 5 visits.
        FUZZ_CHECK(pairs == (stream.symmetric() ? total / 2 : total));
    }
    return 0;
}
