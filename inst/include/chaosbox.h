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
 * Box coordinate of a value x: x / radius truncated toward zero. Every
 * quotient that truncates into the 32-bit range keeps its truncated value
 * (from -2^31 to 2^31 - 1, the limits included); a quotient beyond the range
 * saturates to -2^31 or 2^31 - 1 and a NaN quotient maps to coordinate 0, so
 * that any data give a well-defined box. The wrapped coordinate is the
 * non-negative residue modulo nb; the search forms the coordinates +-1 of the
 * neighbouring boxes in 64 bits, so the limits have their neighbours too. With N <= 0 (or m < 1, which is taken as no vectors) all of
 * boxStart becomes 0 and boxedPoints is not written. With nb < 1, or nb so
 * large that nb*nb + 1 does not fit a 32-bit int, nothing is written.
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
 *   series            seriesLength doubles
 *   phaseSpace        vectorCount x minEmbeddingDim, the delay embedding of
 *                     series with delay timeLag; larger dimensions read their
 *                     extra coordinate (index minEmbeddingDim + k - 1 of row k)
 *                     from series
 *   radii             R >= 1 radii, decreasing; radii[0] is the box side of the
 *                     grid and the radius of the one search per vector
 *   boxesPerSide      nb >= 3 (1 and 2 give the same results)
 *   correlationSums   read and added into; the caller passes zeros
 *
 * n = seriesLength - (maxEmbeddingDim - 1)*timeLag vectors exist at the
 * largest dimension. A pair i < j counts when j - i >= theilerWindow and
 * j < n. Its radius walk over the matrix adds at radius 0 and goes on while no
 * coordinate difference reaches the next radius (a NaN difference never does);
 * each larger dimension then keeps the leading radii r that its added
 * coordinate passes with |difference| < radii[r] (a NaN difference fails). Both
 * walks stop at the first failing radius, also for radii out of order. The
 * pairs walked are those the grid of box side radii[0] lists (the lists of
 * neighbourSearchFromBoxes on the matrix with that radius and nb): a NaN in
 * column 0 or the last column gives box coordinate 0 (see boxAssistant), so a
 * vector with one is a partner only of the vectors in the boxes around that
 * box, and its pairs can depend on nb. Each
 * cell reached receives delta = 1 / (0.5*(n-w)*(n-w+1)), n - w and n - w + 1
 * converted to double first: every cell ends bit for bit as its value on entry
 * with delta added once per counted pair, one addition after the other (which
 * may differ in the last bits from count / norm).
 *
 * Preconditions: R >= 1, radii[0] > 0 and decreasing, boxesPerSide >= 3,
 * 1 <= minEmbeddingDim <= maxEmbeddingDim, timeLag >= 0, vectorCount >= n,
 * and the matrix agrees with the series. With D = 1 series is not read.
 * Outside them: n <= 0, R < 1, minEmbeddingDim < 1, maxEmbeddingDim <
 * minEmbeddingDim, timeLag < 0, n > vectorCount (vectors the matrix does not
 * hold), boxesPerSide < 1 or with nb*nb + 1 beyond 32 bits, or scratch that
 * cannot be obtained, leave the output untouched. (maxEmbeddingDim - 1)*timeLag
 * and n - w are formed in 64 bits, so no window or dimension overflows; any
 * radii and data values are safe.
 */
CHAOSBOX_EXPORT void corrDim(const double *series, const int *seriesLength,
                             const double *phaseSpace, const int *timeLag,
                             const int *vectorCount, const int *minEmbeddingDim,
                             const int *maxEmbeddingDim, const double *radii,
                             const int *radiusCount, const int *boxesPerSide,
                             const int *theilerWindow, double *correlationSums);

/*
 * corrDimFromTakens: correlation sums of one phase-space matrix (N x m) for
 * radii[0 .. R-1], added into correlationSums (R doubles), with the radius walk
 * of corrDim. A pair i < j counts when j - i > theilerWindow (strict: a pair
 * exactly w apart is not counted); the increment is still
 * 1 / (0.5*(N-w)*(N-w+1)), and each entry ends as its value on entry with it
 * added once per counted pair. Preconditions: m >= 1, R >= 1, radii[0] > 0 and
 * decreasing, boxesPerSide >= 3. N <= 0, m < 1, R < 1, an unusable
 * boxesPerSide or scratch that cannot be obtained leave the output untouched.
 */
CHAOSBOX_EXPORT void corrDimFromTakens(const double *phaseSpace, const int *vectorCount,
                                       const int *embeddingDim, const double *radii,
                                       const int *radiusCount, const int *boxesPerSide,
                                       const int *theilerWindow, double *correlationSums);

/* ------------------------------------------------------------------------
 * Generalized correlation sums
 * ------------------------------------------------------------------------ */

/*
 * generalizedCorrDim: correlation sums of order q = *order for embedding
 * dimensions minEmbeddingDim .. maxEmbeddingDim (D rows) and radii[0 .. R-1],
 * in generalizedSums (D x R, cell (k, r) at k + r*D), from the same series,
 * matrix, grid and walks as corrDim:
 *
 *   C_q(k, r) = (1/M) * sum over i of [ n_i(k, r) / (M - 1) ]^(q-1)
 *
 * with n = seriesLength - (maxEmbeddingDim - 1)*timeLag, reference vectors
 * w <= i < n - w, M = n - 2w, and n_i(k, r) the number of partners j < n of
 * reference i, on either side, with |j - i| > w (strict), that reach cell
 * (k, r). Each reference's own counts are raised to the power e = q - 1 (the C
 * library's pow, e formed as an integer and converted to double), and the
 * powers are summed per cell over the references in ascending order; then
 * every cell is rewritten as
 *
 *   cell <- (value on entry + sum of pow(n_i, e)) / (M * pow(M - 1, e)),
 *
 * so the caller passes zeros. The power is taken per reference vector, not of
 * the cell's total count: that is what makes C_q differ from the ordinary
 * correlation sum for q != 2. For q = 2 a cell is its ordered pair count (a
 * pair of two reference vectors counts twice) over M (M - 1).
 *
 * The closing division always runs. A reference with no partner in a cell adds
 * pow(0, e): 0 for q > 1, 1 for q = 1, +inf for q < 1. Hence q = 1 gives 1 in
 * every cell (M >= 1); q < 1 gives +inf in every cell where some reference has
 * no partner; M <= 0 (2w >= n, nothing counted) gives the IEEE results of the
 * division, NaN for M = 0.
 *
 * Preconditions: those of corrDim, and theilerWindow >= 0. With D = 1 series
 * is not read. Outside them: R < 1, minEmbeddingDim < 1, maxEmbeddingDim <
 * minEmbeddingDim, timeLag < 0, theilerWindow < 0, n > vectorCount, an unusable
 * boxesPerSide or scratch that cannot be obtained leave the output untouched
 * (no division either); a series too short for any vector (n <= 0) gets the
 * division with M = n - 2w. n, M and q - 1 are formed in 64 bits.
 */
CHAOSBOX_EXPORT void generalizedCorrDim(const double *series, const int *seriesLength,
                                        const double *phaseSpace, const int *timeLag,
                                        const int *vectorCount, const int *minEmbeddingDim,
                                        const int *maxEmbeddingDim, const int *order,
                                        const double *radii, const int *radiusCount,
                                        const int *boxesPerSide, const int *theilerWindow,
                                        double *generalizedSums);

/*
 * generalizedCorrDimFromTakens: order-q correlation sums of one N x m matrix for
 * radii[0 .. R-1] (R doubles), as generalizedCorrDim with N in place of n:
 * reference vectors w <= i < N - w, partners on either side with |j - i| > w,
 * entry r <- (value on entry + sum over i of pow(n_i(r), q - 1)) /
 * (M * pow(M - 1, q - 1)), M = N - 2w, the division always running. m < 1,
 * R < 1, theilerWindow < 0, an unusable boxesPerSide or scratch that cannot be
 * obtained leave the output untouched.
 */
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

/*
 * d1: fixed-mass information-dimension data for one mass: the mean over the
 * reference vectors 0 .. referenceCount-1 of log10 of the max-norm distance
 * to the k-th nearest eligible vector.
 *
 *   phaseSpace      N*m doubles (N = vectorCount rows, m = embeddingDim)
 *   fixedMass       fraction of the N' = N - (2w + 1) candidates
 *   initialRadius   radius of the first pass; radiusFactor multiplies it
 *                   after each pass
 *   boxesPerSide    nb; boxStart is nb*nb + 1 ints of scratch: its content on
 *                   entry is ignored, on return it holds the box table of the
 *                   last grid built (untouched when no grid was built)
 *   maxNeighbours   upper bound of k
 *   meanLogRadius   one double, overwritten
 *
 * k = trunc(fixedMass * N') + 1. When k > maxNeighbours, the candidates shrink
 * to vectors 0 .. E, E = 2w + 1 + trunc(N' * maxNeighbours / k) (the product
 * exact in 64 bits, the quotient in double with the uncapped k), and
 * k = maxNeighbours. Vector j is eligible for reference i when j != i,
 * |i - j| > w (w = theilerWindow, strict) and j <= E: the reference vector is
 * never its own neighbour, even for a negative window (vectors identical to it
 * are eligible). Each pass builds the grid at the
 * current radius and queries only the reference vectors still lacking k
 * eligible neighbours; those that have them leave, adding log10 of their k-th
 * smallest eligible distance to the sum (pass by pass, ascending index within
 * a pass). Result: sum / referenceCount; -inf when some vector has k eligible
 * vectors at distance 0. The result does not depend on initialRadius,
 * radiusFactor or nb except through the order of summation.
 *
 * Preconditions: m >= 1; N >= 2w + 2; 0 <= fixedMass < 1; maxNeighbours >= 1;
 * 0 <= referenceCount <= N; radiusFactor > 1; initialRadius > 0 with every
 * coordinate of columns 0 and m-1 divided by it below 2^31 in magnitude;
 * nb >= 3; finite coordinates. About log(range / initialRadius) /
 * log(radiusFactor) + 1 passes are made, so a factor very close to 1 makes
 * very many.
 *
 * Outside the preconditions, checked in this order:
 *  - referenceCount <= 0: 0 / referenceCount (NaN for 0, zero for a negative
 *    count); no grid is built.
 *  - NaN, without building a grid, when no estimate can be formed: radiusFactor
 *    not > 1 (or NaN), initialRadius not > 0 (or NaN), referenceCount > N,
 *    m < 1, no k >= 1 (fixedMass NaN or so negative that k < 1, or the cap
 *    with maxNeighbours < 1), or any coordinate not finite (NaN, +-inf).
 *  - nb < 1, nb*nb + 1 beyond 32 bits, or no memory for the scratch:
 *    meanLogRadius and boxStart are left as they were.
 *  - Otherwise the passes run. If some vector still lacks k eligible vectors
 *    after a pass whose radius exceeded the largest coordinate range of the
 *    data (the largest max - min of a column), it can never find them (fixedMass
 *    >= 1 without the cap, a window that leaves too few eligible vectors,
 *    ...): the passes end there and the result is NaN, as it is when a
 *    pending vector remains once the radius can no longer grow (infinite, or
 *    a subnormal radius the factor rounds back). The range check follows each
 *    pass, so a first radius above the range still completes normally. nb = 1
 *    or 2 gives the same result as nb >= 3. Any window (negative or huge) is
 *    taken as it stands in 64-bit arithmetic.
 */
CHAOSBOX_EXPORT void d1(const double *phaseSpace, const int *vectorCount,
                        const int *embeddingDim, const double *fixedMass,
                        const double *initialRadius, const double *radiusFactor,
                        const int *boxesPerSide, int *boxStart, const int *referenceCount,
                        const int *theilerWindow, const int *maxNeighbours,
                        double *meanLogRadius);

/*
 * informationDimension: d1 for fixedMasses[0 .. massCount-1]: entry t of
 * meanLogRadii (massCount doubles) is overwritten with the d1 result for
 * fixedMasses[t], the other arguments as for d1 and passed unchanged; each
 * mass starts again from initialRadius and fixes its own k and E. The masses
 * run one after another on the same boxStart, which on return holds the last
 * grid built. massCount <= 0 writes nothing (neither meanLogRadii nor
 * boxStart). An unusable nb or missing memory is found before any mass runs:
 * then nothing is written, unless no mass gets as far as the grid (every
 * entry is then what d1 gives for it, e.g. NaN for radiusFactor <= 1).
 */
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

/*
 * maxLyapunov: average logarithmic divergence of neighbouring trajectories,
 * the curve whose early linear slope is the maximal Lyapunov exponent (per
 * step, natural logarithm). The separation is measured on the last coordinate
 * of the delay vectors, read from the series.
 *
 *   series               at least N + (m-1)*timeLag samples; phaseSpace is its
 *                        delay embedding with m and timeLag (not checked)
 *   phaseSpace           N x m, read only
 *   timeLag              delay tau >= 0 of the embedding
 *   vectorCount          N
 *   embeddingDim         m >= 1
 *   radius               neighbourhood radius (max norm, strict), also the box
 *                        side of the grid; > 0
 *   divergence           timeSteps + 1 doubles, overwritten (see below)
 *   timeSteps            T >= 0
 *   maxReferenceVectors  the scan stops once this many vectors have been used
 *   minNeighbours        >= 1: least counted neighbours of a used vector
 *   boxesPerSide         nb >= 1 (1 and 2 scan each box once)
 *   theilerWindow        w: a neighbour j of i counts when |j - i| >= w
 *
 * L = N - T - 1 is the last vector whose trajectory can be followed T steps.
 * Reference vectors i = 0, 1, ..., L are examined in ascending order while
 * fewer than maxReferenceVectors have been used (both tested before each
 * vector). A counted neighbour j of i is a vector within `radius` of i (as
 * neighbourSearchFromBoxes lists it) with j <= L and |j - i| >= w. With
 * d_k = |series[i + o + k] - series[j + o + k]|, o = (m-1)*timeLag, a vector
 * with n_i >= minNeighbours counted neighbours is used and adds
 * ln((1/n_i) * sum of d_k / d_0 over its counted neighbours with d_0 != 0),
 * summed in list order, to divergence[k] for k = 0 .. T; at the end every
 * entry is divided by the number U of used vectors. A neighbour with d_0 = 0
 * is counted but adds nothing; if that holds for all counted neighbours of a
 * used vector, its terms are ln 0 and the curve is -Inf. NaN in the data
 * passes through the arithmetic as it comes.
 *
 * divergence[0 .. T] is set to 0 first on every path with T >= 0, and stays
 * 0 when L < 0 (T >= N, N <= 0 included), maxReferenceVectors <= 0 or no
 * vector is used. Outside the preconditions:
 *  - T < 0: divergence is not written at all.
 *  - m < 1, timeLag < 0 (the last coordinate would lie before the series) or
 *    radius not > 0 (NaN included): all zero, nothing else is read.
 *  - minNeighbours <= 0: a vector without counted neighbours is used, its
 *    term is ln(0/0) = NaN, and the curve becomes NaN.
 *  - boxesPerSide < 1 or so large that nb*nb + 1 exceeds 32 bits, or scratch
 *    that cannot be obtained: the output stays all zero (it is zeroed before
 *    the grid is built).
 *  - A series shorter than N + (m-1)*timeLag cannot be detected (its length
 *    is not passed); samples up to series[N - 1 + (m-1)*timeLag] are read.
 * Index arithmetic is done in 64 bits where it can exceed the int range.
 */
CHAOSBOX_EXPORT void maxLyapunov(const double *series, const double *phaseSpace,
                                 const int *timeLag, const int *vectorCount,
                                 const int *embeddingDim, const double *radius,
                                 double *divergence, const int *timeSteps,
                                 const int *maxReferenceVectors, const int *minNeighbours,
                                 const int *boxesPerSide, const int *theilerWindow);

/*
 * maxLyapunovFromTakens: the divergence curve of maxLyapunov for a phase-space
 * matrix alone (same arguments but series and timeLag, same rules, zeroing,
 * early returns, Theiler test |j - i| >= w and L = N - T - 1). The separation
 * after k steps is the max-norm distance of rows i + k and j + k: the largest
 * |x(i+k, c) - x(j+k, c)| over c = 0 .. m-1, starting from 0, a NaN
 * difference never raising it. d_0 = 0 only for rows that are identical (or
 * differ only where a difference is NaN).
 */
CHAOSBOX_EXPORT void maxLyapunovFromTakens(const double *phaseSpace, const int *vectorCount,
                                           const int *embeddingDim, const double *radius,
                                           double *divergence, const int *timeSteps,
                                           const int *maxReferenceVectors,
                                           const int *minNeighbours, const int *boxesPerSide,
                                           const int *theilerWindow);

/* ------------------------------------------------------------------------
 * Phase-space tools
 * ------------------------------------------------------------------------ */

/*
 * nonlinearNoiseReduction: one pass of locally averaging noise reduction,
 * series corrected in place.
 *
 *   series         read and written, at least N + h entries, h = floor(m/2)
 *                  (m = 1: 0, m = 2: 1, m = 3: 1, m = 4: 2)
 *   phaseSpace     N x m, read only; normally the delay-1 embedding of series,
 *                  so that x(i, h) is series[i + h]
 *   vectorCount    N
 *   embeddingDim   m >= 1
 *   radius         neighbourhood radius eps > 0, also the box side of the grid
 *   boxesPerSide   nb >= 3
 *
 * For each vector i with at least one neighbour j != i within eps (max norm,
 * strict), series[i + h] becomes (series[i + h] + x(j1, h) + x(j2, h) + ...)
 * / (count + 1), summed in that order: the vector's own current sample first,
 * then the neighbours in the order of neighbourSearchFromBoxes. Neighbourhoods
 * and neighbour values come from the unchanged matrix, so no corrected sample
 * feeds another average and the result does not depend on the order of the
 * vectors. A vector without neighbours leaves its sample exactly as it was;
 * series[0 .. h-1] and series[N+h ..] are never written.
 *
 * Outside the preconditions: N <= 0, m < 1, or a radius that is not > 0
 * (NaN included) leave series untouched: there are no vectors, or none can
 * have a neighbour. nb = 1 or 2 are accepted and average over the same neighbourhoods, each
 * neighbour counted once (in the search's order for that nb, so the last bit
 * of rounding may differ from another nb). nb < 1, an nb whose box table
 * nb*nb + 1 does not fit a 32-bit int, or scratch (nb*nb + 1 + 2N ints plus
 * N*m doubles) that cannot be obtained leave series untouched.
 */
CHAOSBOX_EXPORT void nonlinearNoiseReduction(double *series, const double *phaseSpace,
                                             const int *vectorCount, const int *embeddingDim,
                                             const double *radius, const int *boxesPerSide);

/*
 * poincareMap: crossings of a sampled trajectory (N samples of D coordinates,
 * phaseSpace N x D, rows in time order) through the hyperplane
 * n . (y - p) = 0, p = planePoint, n = planeNormal (D doubles each; n need
 * not be a unit vector).
 *
 *   crossingPoints, downCrossingPoints, upCrossingPoints
 *                  N*D doubles each, leading dimension N: coordinate d of
 *                  row k at k + d*N (N, not the number of crossings)
 *   crossingTimes, downCrossingTimes, upCrossingTimes
 *                  N - 1 doubles each
 *   crossingCount, downCrossingCount, upCrossingCount
 *                  set to 0 on entry, then the length of each list;
 *                  crossingCount = downCrossingCount + upCrossingCount
 *
 * Side value s(i) = sum over d = 0 .. D-1 of n[d] * (x(i, d) - p[d]), summed
 * from 0.0, computed once per sample. Samples i and i + 1 enclose a crossing
 * when a * b < 0 strictly (a = s(i), b = s(i+1)): a sample on the plane, a
 * product that underflows to 0 or a NaN gives none. Its time is
 * t = (b / (b - a)) * i + (a / (a - b)) * (i + 1), the two products added
 * first plus second, and its point y[d] = (x(i+1, d) - x(i, d)) * (t - i)
 * + x(i, d). A crossing is down when a > 0 and up when a < 0; it goes into
 * the list of all crossings and into the list of its direction. Lists are in
 * time order; rows and entries past a list's count are not written.
 *
 * N <= 1 (negative included) and D <= 0 write only the three counts (0).
 */
CHAOSBOX_EXPORT void poincareMap(const double *phaseSpace, const int *vectorCount,
                                 const int *embeddingDim, double *crossingPoints,
                                 double *downCrossingPoints, double *upCrossingPoints,
                                 double *crossingTimes, double *downCrossingTimes,
                                 double *upCrossingTimes, int *crossingCount,
                                 int *downCrossingCount, int *upCrossingCount,
                                 const double *planePoint, const double *planeNormal);

/*
 * spaceTimePlot: contour values of the space-time separation plot of an
 * N x m matrix.
 *
 *   distanceLevels       B doubles; L = distanceLevels[B-1] is the top of
 *                        the histogram scale (L > 0); need not be sorted
 *   levelCount           B >= 1, the number of levels and of histogram bins
 *   timeSeparationCount  T, rows t = 0 .. T-1 for separations t*s
 *   timeSeparationStep   s >= 0
 *   fractionCount        F, fractions (q+1)/F, q = 0 .. F-1
 *   contourValues        T*F doubles, overwritten: row t at t*F .. t*F+F-1
 *
 * Every row uses the same P = N - T*s pairs (j, j - t*s), j = T*s .. N-1.
 * Pair distance d: the largest |difference| over the m columns, starting from
 * 0 (a NaN difference never raises it); bin trunc(d / L * B), capped at B-1
 * (distances from (B-1)L/B up, at or beyond L too). For fraction q the target
 * is (q+1)*P / F, truncated, formed in 64 bits (no overflow; equal to the
 * 32-bit value wherever that fits). A target <= 0 gives distanceLevels[0];
 * otherwise k = the smallest number of bins (at least 1), summed from bin 0,
 * whose counts reach the target, and the value is distanceLevels[k]. When the
 * target is only reached with the last bin included (k = B; always for the
 * last fraction of a row with a pair in the last bin, and for every positive
 * target when B = 1) the value is distanceLevels[B-1], the top of the scale:
 * every value written is a bit-for-bit copy of one entry of distanceLevels.
 * T*s >= N (no pairs) gives distanceLevels[0] in all T*F entries.
 *
 * Outside the preconditions: T <= 0, B < 1, F < 1 or s < 0 leave
 * contourValues untouched; T*s is formed in 64 bits, so an overflowing
 * product just means no pairs; N < 0 is taken as N = 0; m < 1 gives distance
 * 0 for every pair. A quotient d / L * B that is not below B (NaN included,
 * e.g. L = 0 or NaN) goes to the last bin and a negative one (L < 0) to bin
 * 0, so any L and any data are safe. If the B-counter histogram cannot be
 * obtained, contourValues is left untouched.
 */
CHAOSBOX_EXPORT void spaceTimePlot(const double *phaseSpace, const int *vectorCount,
                                   const int *embeddingDim, const double *distanceLevels,
                                   const int *levelCount, const int *timeSeparationCount,
                                   const int *timeSeparationStep, const int *fractionCount,
                                   double *contourValues);

/* ------------------------------------------------------------------------
 * Recurrence histograms
 * ------------------------------------------------------------------------ */

/*
 * Recurrence plot as neighbour lists (the NeighbourMatrix). N = vectorCount.
 * list(i) is the first neighbourCounts[i] entries of row i of neighbourMatrix,
 * an N x C int matrix stored column by column (entry c of list(i) at
 * neighbourMatrix[i + c*N], C at least the longest list; positions past a
 * list's length are never read). The caller guarantees: every entry is a
 * vector index in 0 .. N-1; no vector is in its own list (the main diagonal is
 * implied); j is in list(i) exactly when i is in list(j); every list is
 * strictly ascending. Histograms have N ints each.
 *
 * Lists that break these properties touch no memory outside the caller's
 * arrays (given neighbourCounts[i] <= C) and give these results:
 *  - a negative neighbourCounts[i] is taken as 0 (an empty list);
 *  - an entry outside 0 .. N-1 never counts: the histogram routines behave as
 *    if it were not in its list;
 *  - unsorted, repeated, one-sided or self entries give whatever the scans
 *    below count (an index listed twice counts twice in the diagonal and
 *    recurrence histograms);
 *  - a histogram entry never wraps: a count that would pass 2^31 - 1 stays
 *    there (out of reach for valid lists in a matrix of < 2^31 entries).
 * No routine allocates or throws.
 */

/*
 * getVerticalHistogram: vertical-line histogram. verticalHistogram[L-1] is
 * set to the number of maximal runs of L consecutive indices k, k+1, ...,
 * k+L-1 in the lists, over all N lists, with L >= *minVerticalLength (any
 * value accepted; <= 1 counts every run). A run goes on while an entry equals
 * the one before it plus 1 and ends at the first entry that does not, so the
 * neighbours i-2, i-1, i+1, i+2 of vector i are two runs of 2. Not doubled.
 * Overwrites all N entries; N <= 0 writes nothing.
 */
CHAOSBOX_EXPORT void getVerticalHistogram(const int *neighbourMatrix, const int *neighbourCounts,
                                          const int *vectorCount, const int *minVerticalLength,
                                          int *verticalHistogram);

/*
 * getDiagonalHistogramRecurrenceHistogram: diagonal-line and recurrence
 * histograms, both overwritten in all N entries; N <= 0 writes nothing.
 * Only the entries j > i of list(i) are read as points (i, j); the lower half
 * is their mirror image, so both histograms are doubled at the end.
 *   recurrenceHistogram[k-1]: recurrence points (both halves) with |i - j| = k,
 *     for every value of minDiagonalLength; entry N-1 is 0.
 *   diagonalHistogram[L-1]: diagonal lines (both halves) of length L >=
 *     *minDiagonalLength; a line starts at (i, j) when i = 0 or j-1 is not in
 *     list(i-1), and runs along (i+t, j+t) until a point is missing or the
 *     last column is passed. Entry N-1 is set to 1, the main diagonal,
 *     whatever minDiagonalLength is (>= N counts no other line).
 * The result does not depend on the order within a list: strictly ascending
 * lists are searched by merging and galloping, other lists entry by entry,
 * with the same counts.
 */
CHAOSBOX_EXPORT void getDiagonalHistogramRecurrenceHistogram(
    const int *neighbourMatrix, const int *neighbourCounts, const int *vectorCount,
    const int *minDiagonalLength, int *diagonalHistogram, int *recurrenceHistogram);

/*
 * getHistograms: getVerticalHistogram(neighbourMatrix, neighbourCounts,
 * vectorCount, minVerticalLength, verticalHistogram) and then
 * getDiagonalHistogramRecurrenceHistogram(neighbourMatrix, neighbourCounts,
 * vectorCount, minDiagonalLength, diagonalHistogram, recurrenceHistogram).
 */
CHAOSBOX_EXPORT void getHistograms(const int *neighbourMatrix, const int *neighbourCounts,
                                   const int *vectorCount, const int *minVerticalLength,
                                   const int *minDiagonalLength, int *verticalHistogram,
                                   int *diagonalHistogram, int *recurrenceHistogram);

/*
 * isContainedInNeighbourhood (integers by value): 1 when candidate equals one
 * of neighbourMatrix[vectorIndex + c*vectorCount], c = 0 .. listLength-1,
 * compared from the front, else 0. Returns 0 for listLength <= 0 and for a
 * vectorIndex outside 0 .. vectorCount-1 (so also for vectorCount <= 0).
 * Reads nothing outside the matrix for any listLength up to its width C.
 */
CHAOSBOX_EXPORT int isContainedInNeighbourhood(int candidate, int vectorIndex,
                                               const int *neighbourMatrix, int vectorCount,
                                               int listLength);

/*
 * updateLengthHistogram (integers by value): follows the diagonal line from
 * (i, j) = (startVector, startNeighbour), taken as a recurrence point without
 * a test: L = 1, then L grows by one for each t = 1, 2, ... while j+t < N and
 * j+t is in list(i+t) (searched from the front). If L >= minLength,
 * lengthHistogram[L-1] is raised by 1 (adds into what it holds; nothing is
 * cleared, nothing else written). Writes nothing unless
 * 0 <= startVector <= startNeighbour < vectorCount.
 */
CHAOSBOX_EXPORT void updateLengthHistogram(int startVector, int startNeighbour,
                                           const int *neighbourMatrix,
                                           const int *neighbourCounts, int vectorCount,
                                           int *lengthHistogram, int minLength);

#ifdef __cplusplus
}
#endif

#endif /* CHAOSBOX_H */
