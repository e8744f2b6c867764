// A whole recurrence plot (Eckmann, Kamphorst and Ruelle 1987) in one call:
// the neighbour list of every vector from one box grid, ascending, held in
// memory proportional to the number of recurrence points; its line-length
// and recurrence histograms streamed band by band without holding the plot;
// and pair counts between radii for choosing the radius of a recurrence rate.
#include "fp_contract.hpp"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "glue.hpp"
#include "recurrence/drivers.hpp"
#include "neighbours/box_grid.hpp"
#include "recurrence/histograms.hpp"
#include "recurrence/streaming.hpp"

namespace chaosbox::rglue {

namespace {

using chaosbox::recurrence::Norm;
using chaosbox::recurrence::StreamSettings;

using chaosbox::recurrence::PlotLists;

SEXP histogramResult(Call& call, int n, const chaosbox::recurrence::NeighbourLists& lists,
                     std::int64_t points, int minVertical, int minDiagonal, int threads) {
    SEXP vertical = call.allocate(3, INTSXP, n);
    SEXP diagonal = call.allocate(4, INTSXP, n);
    SEXP recurrence = call.allocate(5, INTSXP, n);
    SEXP total = call.allocate(6, REALSXP, 1);
    REAL(total)[0] = static_cast<double>(points);
    Monitor monitor(call);
    chaosbox::recurrence::runListHistograms(lists, minVertical, minDiagonal, threads, monitor,
                                            INTEGER(vertical), INTEGER(diagonal),
                                            INTEGER(recurrence));
    SEXP result = call.allocate(7, VECSXP, 4);
    SET_VECTOR_ELT(result, 0, vertical);
    SET_VECTOR_ELT(result, 1, diagonal);
    SET_VECTOR_ELT(result, 2, recurrence);
    SET_VECTOR_ELT(result, 3, total);
    return result;
}

struct PlotArgs {
    const double* x;
    int n, m;
    int threads;
    StreamSettings settings;
    const double* y = nullptr;  // cross and joint plots
    int ny = 0, my = 0;
};

// The second space of a cross or joint plot: kind 0 (none), 1 cross, 2
// joint, with y a double matrix and, for a joint plot, its own radius.
void secondSpace(PlotArgs& a, SEXP kind, SEXP y, SEXP yRows, SEXP radiusY) {
    a.settings.kind = static_cast<chaosbox::recurrence::PlotKind>(intArgIn(kind, "kind", 0, 2));
    if (a.settings.kind == chaosbox::recurrence::PlotKind::recurrence) return;
    a.ny = intArgIn(yRows, "y rows", 1, INT32_MAX);
    a.my = matrixColumns(y, a.ny);
    a.y = REAL(y);
    require(a.settings.kind != chaosbox::recurrence::PlotKind::cross || a.my == a.m,
            "`y` of a cross plot has another dimension than `x`");
    if (a.settings.kind == chaosbox::recurrence::PlotKind::joint) {
        require(a.ny == a.n, "`y` of a joint plot has another length than `x`");
        a.settings.radiusY = realArg(radiusY, "radius");
        require(a.settings.radiusY > 0.0 && std::isfinite(a.settings.radiusY),
                "the radius of `y` is not positive and finite");
    }
}

PlotArgs plotArgs(SEXP phaseSpace, SEXP rowCount, SEXP radius, SEXP norm, SEXP theilerWindow,
                  SEXP boxes, SEXP threads) {
    PlotArgs a{};
    a.n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    a.settings.radius = realArg(radius, "radius");
    require(a.settings.radius > 0.0 && std::isfinite(a.settings.radius),
            "`radius` is not positive and finite");
    a.settings.norm = static_cast<Norm>(intArgIn(norm, "norm", 0, 2));
    // Symmetric plots leave out at least the main diagonal (the engine sees to
    // it); a cross plot may exclude nothing.
    a.settings.theilerWindow = std::max(intArg(theilerWindow, "theiler_window"), 0);
    a.settings.boxesPerSide = intArgIn(boxes, "boxes", 3, neighbours::kMaxBoxesPerSide);
    a.threads = intArgIn(threads, "threads", 1, INT32_MAX);
    a.m = matrixColumns(phaseSpace, a.n);
    a.x = REAL(phaseSpace);
    return a;
}

// list(vertical, diagonal, recurrence, points, white): four integer
// histograms (recurrence of recurrenceSize entries, the others of lineSize)
// filled by fill(vertical, diagonal, recurrence, white), which returns the
// number of recurrence points.
template <class Fill>
SEXP histogramList(Call& call, int lineSize, int recurrenceSize, Fill&& fill) {
    SEXP vertical = call.allocate(3, INTSXP, lineSize);
    SEXP diagonal = call.allocate(4, INTSXP, lineSize);
    SEXP recurrence = call.allocate(5, INTSXP, recurrenceSize);
    SEXP white = call.allocate(6, INTSXP, lineSize);
    SEXP total = call.allocate(7, REALSXP, 1);
    const std::int64_t points =
        fill(INTEGER(vertical), INTEGER(diagonal), INTEGER(recurrence), INTEGER(white));
    REAL(total)[0] = static_cast<double>(points);
    SEXP result = call.allocate(8, VECSXP, 5);
    SET_VECTOR_ELT(result, 0, vertical);
    SET_VECTOR_ELT(result, 1, diagonal);
    SET_VECTOR_ELT(result, 2, recurrence);
    SET_VECTOR_ELT(result, 3, total);
    SET_VECTOR_ELT(result, 4, white);
    return result;
}

// The streamed histograms of a phase space's recurrence plot.
SEXP streamResult(Call& call, const chaosbox::recurrence::RecurrenceStream& stream, int threads) {
    Monitor monitor(call);
    return histogramList(call, stream.lineSize(), stream.recurrenceSize(),
                         [&](int* vertical, int* diagonal, int* recurrence, int* white) {
                             return chaosbox::recurrence::runStream(stream, threads, monitor,
                                                                    vertical, diagonal,
                                                                    recurrence, white);
                         });
}

// Pair counts of the upper half between radii lo and hi (the plan's radius):
// list(edges, counts, lowest, highest) as DistanceCells holds them.
SEXP cellsResult(Call& call, const PlotArgs& a, double lo, int cells) {
    using namespace chaosbox::recurrence;
    RecurrenceStream stream(a.x, a.n, a.m, a.settings, a.y, a.ny, a.my);
    Monitor monitor(call);
    const DistanceCells t = runCells(stream, lo, cells, a.threads, monitor);
    const R_xlen_t size = static_cast<R_xlen_t>(t.counts.size());
    SEXP edges = call.allocate(3, REALSXP, size);
    SEXP counts = call.allocate(4, REALSXP, size);
    SEXP lowest = call.allocate(5, REALSXP, size);
    SEXP highest = call.allocate(6, REALSXP, size);
    for (R_xlen_t k = 0; k < size; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        REAL(edges)[k] = t.edges[u];
        REAL(counts)[k] = static_cast<double>(t.counts[u]);
        REAL(lowest)[k] = t.lowest[u];
        REAL(highest)[k] = t.highest[u];
    }
    SEXP result = call.allocate(7, VECSXP, 4);
    SET_VECTOR_ELT(result, 0, edges);
    SET_VECTOR_ELT(result, 1, counts);
    SET_VECTOR_ELT(result, 2, lowest);
    SET_VECTOR_ELT(result, 3, highest);
    return result;
}

// Builds the lists of a whole plot on the call's threads and hands them to
// `use`, whose result the call returns.
template <class Use>
SEXP withPlotLists(Call& call, const PlotArgs& a, std::int64_t maxEntries, Use use) {
    PlotLists plot(a.x, a.n, a.m, a.settings, maxEntries, a.y, a.ny, a.my);
    Monitor monitor(call);
    plot.build(a.threads, monitor);
    return use(plot);
}

// The lists of a built plot as R objects: list(lengths, index) with the
// 1-based entries of all lists one after another (compact), or a list of N
// integer vectors.
SEXP listsResult(Call& call, const PlotLists& plot, int n, bool compact) {
    if (compact) {
        SEXP lengths = call.allocate(0, INTSXP, n);
        SEXP index = call.allocate(1, INTSXP, static_cast<R_xlen_t>(plot.total()));
        int* out = INTEGER(index);
        for (int i = 0; i < n; ++i) {
            INTEGER(lengths)[i] = plot.count(i);
            const int* row = plot.row(i);
            for (int e = 0; e < plot.count(i); ++e) *out++ = row[e] + 1;
        }
        SEXP result = call.allocate(2, VECSXP, 2);
        SET_VECTOR_ELT(result, 0, lengths);
        SET_VECTOR_ELT(result, 1, index);
        return result;
    }
    SEXP result = call.allocate(0, VECSXP, n);
    for (int i = 0; i < n; ++i) {
        SEXP v = call.allocate(1, INTSXP, plot.count(i));
        int* out = INTEGER(v);
        const int* row = plot.row(i);
        for (int e = 0; e < plot.count(i); ++e) out[e] = row[e] + 1;
        SET_VECTOR_ELT(result, i, v);
    }
    return result;
}

}  // namespace

}  // namespace chaosbox::rglue

using namespace chaosbox::rglue;

// Neighbour lists of every vector: list(lengths, index) with the 1-based
// entries of all lists one after another (compact = 1), or a list of N
// integer vectors.
namespace {
// The lists stop at options(chaosbox.max_memory) (listBytes of the result).
SEXP listsCall(const PlotArgs& a, SEXP compact, SEXP progress) {
    const bool asCompact = intArg(compact, "compact") != 0;
    const double limit = memoryLimit();
    const std::int64_t cap = maxListEntries(limit, a.n, asCompact);
    return callGlue("the neighbour lists of the recurrence plot for `x` and `radius`", progress,
                    [&](Call& call) {
                        try {
                            return withPlotLists(call, a, cap, [&](const PlotLists& plot) {
                                return listsResult(call, plot, a.n, asCompact);
                            });
                        } catch (const PlotLists::ListsTooLarge&) {
                            throw GlueError(memoryLimitMessage(
                                "a recurrence plot", "radius", static_cast<double>(cap), a.n,
                                asCompact, limit));
                        }
                    });
}
SEXP maxNormCode() { return Rf_ScalarInteger(0); }
}  // namespace

// Neighbour lists of every vector in the maximum norm: list(lengths, index)
// with the 1-based entries of all lists one after another (compact = 1), or a
// list of N integer vectors.
extern "C" SEXP chaosbox_recurrence_lists(SEXP phaseSpace, SEXP rowCount, SEXP radius,
                                          SEXP theilerWindow, SEXP boxes, SEXP threads,
                                          SEXP compact, SEXP progress) {
    SEXP norm = PROTECT(maxNormCode());
    const PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    UNPROTECT(1);
    return listsCall(a, compact, progress);
}

// The same lists in a chosen norm (0 maximum, 1 Euclidean, 2 Manhattan), of
// a recurrence, cross (columns: the vectors of y) or joint plot.
extern "C" SEXP chaosbox_recurrence_plot_lists(SEXP phaseSpace, SEXP rowCount, SEXP radius,
                                               SEXP norm, SEXP theilerWindow, SEXP boxes,
                                               SEXP threads, SEXP compact, SEXP progress,
                                               SEXP kind, SEXP y, SEXP yRows, SEXP radiusY) {
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    secondSpace(a, kind, y, yRows, radiusY);
    return listsCall(a, compact, progress);
}

// The histograms of the recurrence plot of a phase space in the maximum norm,
// streamed: list(vertical, diagonal, recurrence, points), identical to the
// histograms of its neighbour lists. The package's analyses call
// chaosbox_recurrence_stream; the tests reach this form to check the sweep
// against getHistograms.
extern "C" SEXP chaosbox_recurrence_histograms(SEXP phaseSpace, SEXP rowCount, SEXP radius,
                                               SEXP theilerWindow, SEXP boxes, SEXP minVertical,
                                               SEXP minDiagonal, SEXP threads, SEXP progress) {
    SEXP norm = PROTECT(maxNormCode());
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    UNPROTECT(1);
    a.settings.minVertical = intArg(minVertical, "min_vertical");
    a.settings.minDiagonal = intArg(minDiagonal, "min_diagonal");
    return callGlue("the scratch of the recurrence sweep for `x` and `radius`", progress,
                    [&](Call& call) {
                        chaosbox::recurrence::RecurrenceStream stream(a.x, a.n, a.m, a.settings);
                        SEXP full = streamResult(call, stream, a.threads);
                        SEXP four = call.allocate(9, VECSXP, 4);
                        for (int k = 0; k < 4; ++k) SET_VECTOR_ELT(four, k, VECTOR_ELT(full, k));
                        return four;
                    });
}

// The histograms of neighbour lists given in compact form: lengths (N) and the
// 1-based entries of all lists one after another.
extern "C" SEXP chaosbox_list_histograms(SEXP lengths, SEXP index, SEXP minVertical,
                                         SEXP minDiagonal, SEXP threads) {
    require(TYPEOF(lengths) == INTSXP && TYPEOF(index) == INTSXP && XLENGTH(lengths) >= 1 &&
                XLENGTH(lengths) <= INT32_MAX,
            "`lengths` and `index` are not integer vectors");
    const int n = static_cast<int>(XLENGTH(lengths));
    const int minV = intArg(minVertical, "min_vertical");
    const int minD = intArg(minDiagonal, "min_diagonal");
    const int t = intArg(threads, "threads");
    const int* len = INTEGER(lengths);
    R_xlen_t total = 0;
    for (int i = 0; i < n; ++i) {
        require(len[i] >= 0 && len[i] != NA_INTEGER, "`lengths` holds a negative or NA length");
        total += len[i];
    }
    require(total == XLENGTH(index), "`index` does not hold sum(lengths) entries");
    const int* entries = INTEGER(index);
    return callGlue("a copy of the neighbour lists in `index`", R_NilValue, [&](Call& call) {
        // 0-based copy; NA and out-of-range entries become -1, which no list
        // test counts.
        std::vector<int> values(static_cast<std::size_t>(total));
        for (R_xlen_t e = 0; e < total; ++e) {
            const int v = entries[e];
            values[static_cast<std::size_t>(e)] = (v >= 1 && v <= n) ? v - 1 : -1;
        }
        std::vector<const int*> rows(static_cast<std::size_t>(n));
        std::int64_t at = 0;
        for (int i = 0; i < n; ++i) {
            rows[static_cast<std::size_t>(i)] = values.data() + at;
            at += len[i];
        }
        const chaosbox::recurrence::NeighbourLists lists{nullptr, len, n, rows.data()};
        return histogramResult(call, n, lists, total, minV, minD, t);
    });
}

// The histograms of the recurrence plot of a phase space, streamed band by
// band without the plot ever being held: list(vertical, diagonal, recurrence,
// points, white).
extern "C" SEXP chaosbox_recurrence_stream(SEXP phaseSpace, SEXP rowCount, SEXP radius, SEXP norm,
                                           SEXP theilerWindow, SEXP boxes, SEXP minVertical,
                                           SEXP minDiagonal, SEXP threads, SEXP progress,
                                           SEXP kind, SEXP y, SEXP yRows, SEXP radiusY) {
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    a.settings.minVertical = intArg(minVertical, "min_vertical");
    a.settings.minDiagonal = intArg(minDiagonal, "min_diagonal");
    secondSpace(a, kind, y, yRows, radiusY);
    return callGlue("the scratch of the recurrence sweep for `x` (its vectors and `threads`)",
                    progress, [&](Call& call) {
                        chaosbox::recurrence::RecurrenceStream stream(a.x, a.n, a.m, a.settings,
                                                                      a.y, a.ny, a.my);
                        return streamResult(call, stream, a.threads);
                    });
}

// The bytes chaosbox_recurrence_stream takes for a plot of `rows` rows and
// `columns` columns of `dimension` coordinates (kind 0 recurrence, 1 cross,
// 2 joint) with `boxes` boxes per side on `threads` threads.
extern "C" SEXP chaosbox_stream_bytes(SEXP rowCount, SEXP columnCount, SEXP dimension, SEXP kind,
                                      SEXP boxes, SEXP threads) {
    const int rows = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int columns = intArgIn(columnCount, "columns", 1, INT32_MAX);
    const int m = intArgIn(dimension, "dimension", 1, INT32_MAX);
    const int k = intArgIn(kind, "kind", 0, 2);
    const int nb = intArgIn(boxes, "boxes", 1, INT32_MAX);
    const int t = intArgIn(threads, "threads", 1, INT32_MAX);
    return Rf_ScalarReal(chaosbox::recurrence::streamBytes(
        rows, columns, m, static_cast<chaosbox::recurrence::PlotKind>(k), nb, t));
}

// Upper-half pair counts between `lower` and `radius` in `cells` even cells,
// plus the count below `lower`: list(edges, counts, lowest, highest).
extern "C" SEXP chaosbox_recurrence_cells(SEXP phaseSpace, SEXP rowCount, SEXP lower, SEXP radius,
                                          SEXP cells, SEXP norm, SEXP theilerWindow, SEXP boxes,
                                          SEXP threads, SEXP progress, SEXP kind, SEXP y,
                                          SEXP yRows) {
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    SEXP noRadius = PROTECT(Rf_ScalarReal(1.0));
    secondSpace(a, kind, y, yRows, noRadius);
    UNPROTECT(1);
    require(a.settings.kind != chaosbox::recurrence::PlotKind::joint,
            "pair counts asked of a joint plot, whose rate has no single radius");
    const double lo = realArg(lower, "lower");
    require(lo >= 0.0 && lo < a.settings.radius, "`lower` is outside [0, radius)");
    const int k = intArgIn(cells, "cells", 1, 1 << 20);
    return callGlue("the pair counts of the recurrence plot for `x` and `rate`", progress,
                    [&](Call& call) { return cellsResult(call, a, lo, k); });
}

namespace chaosbox::rglue {
namespace {

// The entries of a part of a plot counted in another process.
constexpr int kPartLength = 8;

SEXP intVector(Call& call, int slot, const std::vector<int>& v) {
    SEXP out = call.allocate(slot, INTSXP, static_cast<R_xlen_t>(v.size()));
    std::copy(v.begin(), v.end(), INTEGER(out));
    return out;
}

// A band's edge runs as five integer vectors: closed keys and lengths, open
// keys, lengths and first-row flags.
SEXP runEdgesResult(Call& call, int slot, const chaosbox::recurrence::RunEdges& e) {
    std::vector<int> closedKey, closedLength;
    for (const auto& [key, length] : e.closedFromFirst) {
        closedKey.push_back(key);
        closedLength.push_back(length);
    }
    std::vector<int> first(e.openFromFirst.begin(), e.openFromFirst.end());
    SEXP out = call.allocate(slot, VECSXP, 5);
    SET_VECTOR_ELT(out, 0, intVector(call, slot + 1, closedKey));
    SET_VECTOR_ELT(out, 1, intVector(call, slot + 1, closedLength));
    SET_VECTOR_ELT(out, 2, intVector(call, slot + 1, e.openKey));
    SET_VECTOR_ELT(out, 3, intVector(call, slot + 1, e.openLength));
    SET_VECTOR_ELT(out, 4, intVector(call, slot + 1, first));
    return out;
}

// A band's column spans as three integer vectors: columns, first and last rows.
SEXP columnSpansResult(Call& call, int slot, const std::vector<chaosbox::recurrence::ColumnSpan>& spans) {
    SEXP out = call.allocate(slot, VECSXP, 3);
    for (int k = 0; k < 3; ++k) {
        SEXP v = call.allocate(slot + 1, INTSXP, static_cast<R_xlen_t>(spans.size()));
        int* d = INTEGER(v);
        for (const auto& s : spans) *d++ = k == 0 ? s.column : (k == 1 ? s.first : s.last);
        SET_VECTOR_ELT(out, k, v);
    }
    return out;
}

std::vector<chaosbox::recurrence::ColumnSpan> columnSpansFrom(SEXP e) {
    const R_xlen_t count = XLENGTH(VECTOR_ELT(e, 0));
    const int* column = INTEGER(VECTOR_ELT(e, 0));
    const int* first = INTEGER(VECTOR_ELT(e, 1));
    const int* last = INTEGER(VECTOR_ELT(e, 2));
    std::vector<chaosbox::recurrence::ColumnSpan> spans;
    spans.reserve(static_cast<std::size_t>(count));
    for (R_xlen_t k = 0; k < count; ++k) spans.push_back({column[k], first[k], last[k]});
    return spans;
}

// Whether every column of a part's spans indexes a plot of `columns` columns.
bool edgesWithin(SEXP e, int columns) {
    const R_xlen_t count = XLENGTH(VECTOR_ELT(e, 0));
    const int* column = INTEGER(VECTOR_ELT(e, 0));
    for (R_xlen_t k = 0; k < count; ++k)
        if (column[k] < 0 || column[k] >= columns) return false;
    return true;
}

chaosbox::recurrence::RunEdges runEdgesFrom(SEXP e) {
    chaosbox::recurrence::RunEdges edges;
    const R_xlen_t closed = XLENGTH(VECTOR_ELT(e, 0)), open = XLENGTH(VECTOR_ELT(e, 2));
    const int* ck = INTEGER(VECTOR_ELT(e, 0));
    const int* cl = INTEGER(VECTOR_ELT(e, 1));
    for (R_xlen_t k = 0; k < closed; ++k) edges.closedFromFirst.emplace_back(ck[k], cl[k]);
    const int* ok = INTEGER(VECTOR_ELT(e, 2));
    const int* ol = INTEGER(VECTOR_ELT(e, 3));
    const int* of = INTEGER(VECTOR_ELT(e, 4));
    edges.openKey.assign(ok, ok + open);
    edges.openLength.assign(ol, ol + open);
    for (R_xlen_t k = 0; k < open; ++k) edges.openFromFirst.push_back(of[k] != 0 ? 1 : 0);
    return edges;
}

}  // namespace
}  // namespace chaosbox::rglue

// Rows from .. to-1 of a plot counted as one band, for a worker process:
// list(vertical, diagonal, recurrence, white, points, diagonal edges,
// vertical edges, column spans); the parts of a plot are joined by
// chaosbox_recurrence_merge.
extern "C" SEXP chaosbox_recurrence_part(SEXP phaseSpace, SEXP rowCount, SEXP radius, SEXP norm,
                                         SEXP theilerWindow, SEXP boxes, SEXP minVertical,
                                         SEXP minDiagonal, SEXP kind, SEXP y, SEXP yRows,
                                         SEXP radiusY, SEXP from, SEXP to) {
    SEXP one = PROTECT(Rf_ScalarInteger(1));
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, one);
    UNPROTECT(1);
    a.settings.minVertical = intArg(minVertical, "min_vertical");
    a.settings.minDiagonal = intArg(minDiagonal, "min_diagonal");
    secondSpace(a, kind, y, yRows, radiusY);
    const int lo = intArgIn(from, "from", 0, a.n - 1);
    const int hi = intArgIn(to, "to", lo + 1, a.n);
    // A part's edges are joined with those of parts counted elsewhere, as
    // whole rows.
    a.settings.halvesAllowed = false;
    return callGlue("the scratch of the recurrence sweep for `x`", R_NilValue, [&](Call& call) {
        using namespace chaosbox::recurrence;
        RecurrenceStream stream(a.x, a.n, a.m, a.settings, a.y, a.ny, a.my);
        StreamWorker worker(stream);
        const BandEdges edges = stream.countBand(lo, hi, worker);
        SEXP out = call.allocate(0, VECSXP, kPartLength);
        const int* parts[4] = {worker.vertical.data(), worker.diagonal.data(),
                               worker.recurrence.data(), worker.white.data()};
        const int sizes[4] = {stream.lineSize(), stream.lineSize(), stream.recurrenceSize(),
                              stream.lineSize()};
        for (int k = 0; k < 4; ++k) {
            SEXP h = call.allocate(1, INTSXP, sizes[k]);
            std::copy(parts[k], parts[k] + sizes[k], INTEGER(h));
            SET_VECTOR_ELT(out, k, h);
        }
        SEXP points = call.allocate(1, REALSXP, 1);
        REAL(points)[0] = static_cast<double>(worker.points);
        SET_VECTOR_ELT(out, 4, points);
        SET_VECTOR_ELT(out, 5, runEdgesResult(call, 2, edges.diagonal));
        SET_VECTOR_ELT(out, 6, runEdgesResult(call, 4, edges.vertical));
        SET_VECTOR_ELT(out, 7, columnSpansResult(call, 6, edges.columns));
        return out;
    });
}

// Joins the parts of one plot, in row order: list(vertical, diagonal,
// recurrence, points, white), as chaosbox_recurrence_stream gives them.
extern "C" SEXP chaosbox_recurrence_merge(SEXP parts, SEXP rowCount, SEXP columnCount,
                                          SEXP lineSize, SEXP recurrenceSize, SEXP minVertical,
                                          SEXP minDiagonal, SEXP symmetric) {
    const int n = intArgIn(rowCount, "rows", 1, INT32_MAX);
    const int columns = intArgIn(columnCount, "columns", 1, INT32_MAX);
    const int lines = intArgIn(lineSize, "lines", 1, INT32_MAX);
    const int size = intArgIn(recurrenceSize, "size", 1, INT32_MAX);
    const int minV = intArg(minVertical, "min_vertical");
    const int minD = intArg(minDiagonal, "min_diagonal");
    const bool sym = intArg(symmetric, "symmetric") != 0;
    require(TYPEOF(parts) == VECSXP, "`parts` is not a list");
    const R_xlen_t count = XLENGTH(parts);
    for (R_xlen_t p = 0; p < count; ++p) {
        SEXP part = VECTOR_ELT(parts, p);
        const int want[4] = {lines, lines, size, lines};
        require(TYPEOF(part) == VECSXP && XLENGTH(part) == kPartLength,
                "`parts` holds something other than parts of a plot");
        for (int k = 0; k < 4; ++k)
            require(TYPEOF(VECTOR_ELT(part, k)) == INTSXP && XLENGTH(VECTOR_ELT(part, k)) == want[k],
                    "`parts` holds histograms of another plot");
        require(TYPEOF(VECTOR_ELT(part, 4)) == REALSXP && XLENGTH(VECTOR_ELT(part, 4)) == 1,
                "`parts` holds a part without its point count");
        for (int e = 5; e < kPartLength; ++e) {
            SEXP edges = VECTOR_ELT(part, e);
            const R_xlen_t fields = e == 7 ? 3 : 5;
            require(TYPEOF(edges) == VECSXP && XLENGTH(edges) == fields,
                    "`parts` holds a part without its edges");
            // Run edges: closed keys and lengths, then open keys, lengths and
            // flags, each group of one length; column spans: three of one length.
            for (int k = 0; k < fields; ++k) {
                const int head = (e == 7 || k < 2) ? 0 : 2;
                require(TYPEOF(VECTOR_ELT(edges, k)) == INTSXP &&
                            XLENGTH(VECTOR_ELT(edges, k)) == XLENGTH(VECTOR_ELT(edges, head)),
                        "`parts` holds edges of unequal lengths");
            }
        }
        require(edgesWithin(VECTOR_ELT(part, 7), columns), "`parts` holds columns of another plot");
    }
    return callGlue("the merged histograms of the recurrence plot", R_NilValue, [&](Call& call) {
        using namespace chaosbox::recurrence;
        PlotMerger merger(columns, lines, minD, minV, sym);
        std::vector<BandCounts> counts;
        for (R_xlen_t p = 0; p < count; ++p) {
            SEXP part = VECTOR_ELT(parts, p);
            counts.push_back({INTEGER(VECTOR_ELT(part, 0)), INTEGER(VECTOR_ELT(part, 1)),
                              INTEGER(VECTOR_ELT(part, 2)), INTEGER(VECTOR_ELT(part, 3)),
                              static_cast<std::int64_t>(REAL(VECTOR_ELT(part, 4))[0])});
            BandEdges edges;
            edges.diagonal = runEdgesFrom(VECTOR_ELT(part, 5));
            edges.vertical = runEdgesFrom(VECTOR_ELT(part, 6));
            edges.columns = columnSpansFrom(VECTOR_ELT(part, 7));
            merger.add(edges);
        }
        merger.finish();
        return histogramList(call, lines, size,
                             [&](int* vertical, int* diagonal, int* recurrence, int* white) {
                                 return finishHistograms(n, lines, size, counts, merger, vertical,
                                                         diagonal, recurrence, white);
                             });
    });
}

// A block-averaged picture of a plot, streamed: the recurrence points in each
// of rowBlocks x columnBlocks blocks (a double matrix, column-major).
extern "C" SEXP chaosbox_recurrence_density(SEXP phaseSpace, SEXP rowCount, SEXP radius, SEXP norm,
                                            SEXP theilerWindow, SEXP boxes, SEXP threads,
                                            SEXP progress, SEXP kind, SEXP y, SEXP yRows,
                                            SEXP radiusY, SEXP pixels) {
    PlotArgs a = plotArgs(phaseSpace, rowCount, radius, norm, theilerWindow, boxes, threads);
    secondSpace(a, kind, y, yRows, radiusY);
    const int p = intArgIn(pixels, "pixels", 1, chaosbox::recurrence::kMaxPixels);
    const int rowBlocks = std::min(p, a.n);
    const int columnBlocks = std::min(p, a.settings.kind == chaosbox::recurrence::PlotKind::cross ? a.ny : a.n);
    {
        // Each worker counts into its own table of 64-bit counts; the result
        // and R's matrix of it take as much again twice.
        const int bands = (a.n + chaosbox::recurrence::bandRowsFor(a.n, std::max(a.threads, 1)) - 1) /
                          chaosbox::recurrence::bandRowsFor(a.n, std::max(a.threads, 1));
        const double workers = effectiveThreads(a.threads, bands);
        const double cells = static_cast<double>(rowBlocks) * columnBlocks;
        const double bytes = 8.0 * cells * (workers + 2.0);
        const double limit = memoryLimit();
        if (bytes > limit)
            Rf_errorcall(R_NilValue,
                         "`pixels` (%d) asks for a picture of %.0f blocks, which needs about "
                         "%.2f GB with the counts of its %d threads, beyond the limit of %.2f GB; "
                         "use fewer `pixels` or threads, or raise options(chaosbox.max_memory)",
                         p, cells, bytes / 1e9, static_cast<int>(workers), limit / 1e9);
    }
    return callGlue("the picture of the recurrence plot for `x` and `pixels`", progress,
                    [&](Call& call) {
        using namespace chaosbox::recurrence;
        RecurrenceStream stream(a.x, a.n, a.m, a.settings, a.y, a.ny, a.my);
        const std::size_t cells = static_cast<std::size_t>(rowBlocks) * static_cast<std::size_t>(columnBlocks);
        SEXP out = call.allocate(3, REALSXP, static_cast<R_xlen_t>(cells));
        Monitor monitor(call);
        runDensity(stream, rowBlocks, columnBlocks, a.threads, monitor, REAL(out));
        // The block map: how many rows (columns) each block holds.
        SEXP rowSizes = call.allocate(4, INTSXP, rowBlocks);
        densityBlockSizes(a.n, rowBlocks, INTEGER(rowSizes));
        SEXP columnSizes = call.allocate(5, INTSXP, columnBlocks);
        densityBlockSizes(stream.columnCount(), columnBlocks, INTEGER(columnSizes));
        Rf_setAttrib(out, Rf_install("row_sizes"), rowSizes);
        Rf_setAttrib(out, Rf_install("column_sizes"), columnSizes);
        return out;  // min(pixels, rows) x min(pixels, columns), column-major
    });
}

// Bytes the neighbour lists of `entries` entries in `lists` lists take as an
// R result at their peak (the measure the list builders stop at): for
// refusing a plot whose size a recurrence rate fixes before it is built.
extern "C" SEXP chaosbox_list_bytes(SEXP entries, SEXP lists, SEXP compact) {
    return Rf_ScalarReal(listBytes(realArg(entries, "entries"), realArg(lists, "lists"),
                                   intArg(compact, "compact") != 0));
}
