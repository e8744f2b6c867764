/*
 * chaosbox — numerical kernels for nonlinear time-series analysis.
 *
 * Every routine here is called from R through .C: all arguments by address
 * (an int is the address of one 32-bit signed int, a real the address of one
 * double, an array the address of its first element), except the two
 * recurrence building blocks at the end, which take their integers by value.
 *
 * Conventions that hold for every routine:
 *  - Indices are 0-based. A phase-space matrix of N rows (vectors) and m
 *    columns is stored column by column: coordinate c of vector i is at
 *    phaseSpace[i + c*N].
 *  - Distance is the maximum norm; "within radius r" means every coordinate
 *    differs by strictly less than r.
 *  - Arguments are not validated and nothing is reported; the R package
 *    validates before calling. Whatever the values, as long as the arrays have
 *    the documented sizes no routine reads or writes outside them.
 *  - No C++ exception leaves a routine. If scratch storage cannot be obtained
 *    (for instance for an absurd boxesPerSide), the routine returns with its
 *    outputs as they were on entry, unless its comment says otherwise.
 *  - The library keeps no state: routines may run concurrently on separate
 *    output and scratch arrays.
 */
#ifndef CHAOSBOX_H
#define CHAOSBOX_H

#if defined(_WIN32)
#define CHAOSBOX_EXPORT __declspec(dllexport)
#else
#define CHAOSBOX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Box-assisted neighbour search
 * ------------------------------------------------------------------------ */

/*
 * boxAssistant: sorts the N vectors of phaseSpace into a wrapping grid of
 * nb x nb boxes of side `radius`, keyed by columns 0 and m-1 (a counting sort).
 *
 *   phaseSpace    N*m doubles (only columns 0 and m-1 are read)
 *   vectorCount   N >= 0
 *   embeddingDim  m >= 1
 *   radius        box side eps > 0
 *   boxesPerSide  nb >= 1
 *   boxStart      nb*nb + 1 ints, overwritten: box k holds positions
 *                 boxStart[k] .. boxStart[k+1]-1 of boxedPoints
 *   boxedPoints   N ints, overwritten: the row indices grouped by ascending
 *                 box, descending index within a box
 *
 * Box coordinate of a value x: x / radius truncated toward zero. A quotient
 * beyond the 32-bit range saturates to +-(2^31 - 2) and a NaN quotient maps
 * to coordinate 0, so that any data give a well-defined box; inside the range
 * nothing changes. With N = 0 all of boxStart becomes 0. With nb < 1, or nb
 * so large that nb*nb + 1 does not fit a 32-bit int, nothing is written.
 */
CHAOSBOX_EXPORT void boxAssistant(const double *phaseSpace, const int *vectorCount,
                                  const int *embeddingDim, const double *radius,
                                  const int *boxesPerSide, int *boxStart, int *boxedPoints);

/*
 * neighbourSearchFromBoxes: lists every vector j != i whose max-norm distance
 * to vector i = *referenceIndex is strictly below `radius`, using a grid built
 * by boxAssistant with the same matrix, N, m, radius and nb.
 *
 *   neighbours      capacity N, positions 0 .. count-1 written
 *   neighbourCount  set to 0, then raised by one per neighbour
 *
 * Order of the list: the nine boxes around the reference's box in the order
 * a = X-1, X, X+1 (outer, first gridded column) and b = Y-1, Y, Y+1 (inner,
 * last gridded column), ascending index within a box. A candidate is rejected
 * at its first column c (from 0) with |difference| >= radius; a NaN difference
 * therefore never rejects.
 *
 * With nb = 1 or 2 the nine wrapped boxes name some boxes more than once; each
 * distinct box is then scanned once, at its first place in that order, so no
 * vector is listed twice and the list never exceeds N - 1 entries. For nb >= 3
 * the nine boxes are distinct and this changes nothing. With nb < 1 or a
 * referenceIndex outside 0 .. N-1 the list is empty.
 */
CHAOSBOX_EXPORT void neighbourSearchFromBoxes(const double *phaseSpace, const int *referenceIndex,
                                              const int *vectorCount, const int *embeddingDim,
                                              const double *radius, const int *boxesPerSide,
                                              const int *boxStart, const int *boxedPoints,
                                              int *neighbours, int *neighbourCount);

/* ------------------------------------------------------------------------
 * Correlation sums
 * ------------------------------------------------------------------------ */

/*
 * corrDim: correlation sums for embedding dimensions minEmbeddingDim ..
 * maxEmbeddingDim (D rows) and radii[0 .. R-1] (R columns), added into
 * correlationSums (D x R, column by column; cell (k, r) at k + r*D).
 *
 * phaseSpace is the delay embedding of series at minEmbeddingDim with delay
 * timeLag; larger dimensions read their extra coordinate from series.
 * n = seriesLength - (maxEmbeddingDim - 1)*timeLag vectors exist at the
 * largest dimension. A pair i < j counts when j - i >= theilerWindow and
 * j < n; it adds delta = 1 / (0.5*(n-w)*(n-w+1)) to every cell (k, r) for
 * which it passed radii 0 .. r at every dimension up to k (a walk that stops
 * at the first failing radius, even for radii out of order). Each cell ends
 * bit for bit as its value on entry with delta added once per counted pair.
 * n <= 0 leaves the output untouched.
 * Preconditions: R >= 1, radii[0] > 0 and decreasing, boxesPerSide >= 3,
 * 1 <= minEmbeddingDim <= maxEmbeddingDim, timeLag >= 0, vectorCount >= n,
 * and the matrix agrees with the series.
 */
CHAOSBOX_EXPORT void corrDim(const double *series, const int *seriesLength,
                             const double *phaseSpace, const int *timeLag,
                             const int *vectorCount, const int *minEmbeddingDim,
                             const int *maxEmbeddingDim, const double *radii,
                             const int *radiusCount, const int *boxesPerSide,
                             const int *theilerWindow, double *correlationSums);

/*
 * corrDimFromTakens: correlation sums of one phase-space matrix (N x m) for
 * radii[0 .. R-1], added into correlationSums (R doubles). A pair i < j counts
 * when j - i > theilerWindow (strict); the increment is
 * 1 / (0.5*(N-w)*(N-w+1)). N <= 0 leaves the output untouched.
 */
CHAOSBOX_EXPORT void corrDimFromTakens(const double *phaseSpace, const int *vectorCount,
                                       const int *embeddingDim, const double *radii,
                                       const int *radiusCount, const int *boxesPerSide,
                                       const int *theilerWindow, double *correlationSums);

/* ------------------------------------------------------------------------
 * Generalized correlation sums
 * ------------------------------------------------------------------------ */

/* generalizedCorrDim: order-q correlation sums over a range of dimensions. */
CHAOSBOX_EXPORT void generalizedCorrDim(const double *series, const int *seriesLength,
                                        const double *phaseSpace, const int *timeLag,
                                        const int *vectorCount, const int *minEmbeddingDim,
                                        const int *maxEmbeddingDim, const int *order,
                                        const double *radii, const int *radiusCount,
                                        const int *boxesPerSide, const int *theilerWindow,
                                        double *generalizedSums);

/* generalizedCorrDimFromTakens: order-q correlation sums of one matrix. */
CHAOSBOX_EXPORT void generalizedCorrDimFromTakens(const double *phaseSpace,
                                                  const int *vectorCount,
                                                  const int *embeddingDim, const int *order,
                                                  const double *radii, const int *radiusCount,
                                                  const int *boxesPerSide,
                                                  const int *theilerWindow,
                                                  double *generalizedSums);

/* ------------------------------------------------------------------------
 * Information dimension (fixed mass)
 * ------------------------------------------------------------------------ */

/* d1: mean log10 distance to the k-th nearest eligible vector for one mass. */
CHAOSBOX_EXPORT void d1(const double *phaseSpace, const int *vectorCount,
                        const int *embeddingDim, const double *fixedMass,
                        const double *initialRadius, const double *radiusFactor,
                        const int *boxesPerSide, int *boxStart, const int *referenceCount,
                        const int *theilerWindow, const int *maxNeighbours,
                        double *meanLogRadius);

/* informationDimension: d1 for each of massCount masses. */
CHAOSBOX_EXPORT void informationDimension(const double *phaseSpace, const int *vectorCount,
                                          const int *embeddingDim, const double *fixedMasses,
                                          const int *massCount, const double *initialRadius,
                                          const double *radiusFactor, const int *boxesPerSide,
                                          int *boxStart, const int *referenceCount,
                                          const int *theilerWindow, const int *maxNeighbours,
                                          double *meanLogRadii);

/* ------------------------------------------------------------------------
 * Maximal Lyapunov divergence curve
 * ------------------------------------------------------------------------ */

/* maxLyapunov: divergence curve, separation on the last coordinate (series). */
CHAOSBOX_EXPORT void maxLyapunov(const double *series, const double *phaseSpace,
                                 const int *timeLag, const int *vectorCount,
                                 const int *embeddingDim, const double *radius,
                                 double *divergence, const int *timeSteps,
                                 const int *maxReferenceVectors, const int *minNeighbours,
                                 const int *boxesPerSide, const int *theilerWindow);

/* maxLyapunovFromTakens: divergence curve, max-norm separation of the rows. */
CHAOSBOX_EXPORT void maxLyapunovFromTakens(const double *phaseSpace, const int *vectorCount,
                                           const int *embeddingDim, const double *radius,
                                           double *divergence, const int *timeSteps,
                                           const int *maxReferenceVectors,
                                           const int *minNeighbours, const int *boxesPerSide,
                                           const int *theilerWindow);

/* ------------------------------------------------------------------------
 * Phase-space tools
 * ------------------------------------------------------------------------ */

/* nonlinearNoiseReduction: one pass of local averaging, series corrected in place. */
CHAOSBOX_EXPORT void nonlinearNoiseReduction(double *series, const double *phaseSpace,
                                             const int *vectorCount, const int *embeddingDim,
                                             const double *radius, const int *boxesPerSide);

/* poincareMap: crossings of the trajectory through a hyperplane. */
CHAOSBOX_EXPORT void poincareMap(const double *phaseSpace, const int *vectorCount,
                                 const int *embeddingDim, double *crossingPoints,
                                 double *downCrossingPoints, double *upCrossingPoints,
                                 double *crossingTimes, double *downCrossingTimes,
                                 double *upCrossingTimes, int *crossingCount,
                                 int *downCrossingCount, int *upCrossingCount,
                                 const double *planePoint, const double *planeNormal);

/* spaceTimePlot: contour values of the space-time separation plot. */
CHAOSBOX_EXPORT void spaceTimePlot(const double *phaseSpace, const int *vectorCount,
                                   const int *embeddingDim, const double *distanceLevels,
                                   const int *levelCount, const int *timeSeparationCount,
                                   const int *timeSeparationStep, const int *fractionCount,
                                   double *contourValues);

/* ------------------------------------------------------------------------
 * Recurrence histograms
 * ------------------------------------------------------------------------ */

/* getVerticalHistogram: vertical-line length histogram. */
CHAOSBOX_EXPORT void getVerticalHistogram(const int *neighbourMatrix, const int *neighbourCounts,
                                          const int *vectorCount, const int *minVerticalLength,
                                          int *verticalHistogram);

/* getDiagonalHistogramRecurrenceHistogram: diagonal-line and recurrence histograms. */
CHAOSBOX_EXPORT void getDiagonalHistogramRecurrenceHistogram(
    const int *neighbourMatrix, const int *neighbourCounts, const int *vectorCount,
    const int *minDiagonalLength, int *diagonalHistogram, int *recurrenceHistogram);

/* getHistograms: the two calls above, in that order. */
CHAOSBOX_EXPORT void getHistograms(const int *neighbourMatrix, const int *neighbourCounts,
                                   const int *vectorCount, const int *minVerticalLength,
                                   const int *minDiagonalLength, int *verticalHistogram,
                                   int *diagonalHistogram, int *recurrenceHistogram);

/* isContainedInNeighbourhood: 1 when candidate is among the first listLength
 * entries of row vectorIndex, else 0. */
CHAOSBOX_EXPORT int isContainedInNeighbourhood(int candidate, int vectorIndex,
                                               const int *neighbourMatrix, int vectorCount,
                                               int listLength);

/* updateLengthHistogram: follows one diagonal line from its first point. */
CHAOSBOX_EXPORT void updateLengthHistogram(int startVector, int startNeighbour,
                                           const int *neighbourMatrix,
                                           const int *neighbourCounts, int vectorCount,
                                           int *lengthHistogram, int minLength);

#ifdef __cplusplus
}
#endif

#endif /* CHAOSBOX_H */
