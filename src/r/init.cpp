// Registration of every native entry point of the package with R: the
// library routines the R code calls through .C and the glue's .Call routines.
// Only registered names are found (no dynamic lookup). isContainedInNeighbourhood
// and updateLengthHistogram take integers by value, which .C cannot pass, and
// are not registered.
#include "fp_contract.hpp"
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "chaosbox.h"

extern "C" {

// These prototypes are written by hand and must agree with the definitions elsewhere in the glue.
// C linkage leaves the parameter list out of the symbol, so a definition with one SEXP more or
// less still links, and the mismatch only shows when the call runs. Changing an argument list
// therefore means three edits: the definition, the prototype here and the count in callMethods.
// Each argument is a SEXP, so neither the compiler nor R checks what an argument holds; the entry
// point has to do that itself.
SEXP chaosbox_nearest(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_false_neighbours(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_lists(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_list_bytes(SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_plot_lists(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                    SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_histograms(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_stream(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_cells(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                               SEXP, SEXP);
SEXP chaosbox_recurrence_part(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                              SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_merge(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_density(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                 SEXP, SEXP);
SEXP chaosbox_list_histograms(SEXP, SEXP, SEXP, SEXP, SEXP);
// Twelve arguments, matched by position alone: the series comes first and may be NULL, then the
// phase space and its row count, and the progress callback is last. Swapping two of them in the R
// call still passes the count check.
SEXP chaosbox_lyapunov(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_noise_reduction(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_projective_plan(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_projective_noise_reduction(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_correlation_sums(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_generalized_sums(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                               SEXP);
SEXP chaosbox_information_dimension(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                    SEXP);
SEXP chaosbox_mutual_information(SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_autocorrelation(SEXP, SEXP, SEXP);
SEXP chaosbox_template_matches(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_ordinal_patterns(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_simplex(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_local_constant(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_smap(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_lyapunov_spectrum(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_fixed_mass_order(SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_neighbour_lists(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// In C++ the empty parentheses declare a function without parameters, which matches the count 0 in
// the table; R calls it with the routine's symbol and nothing else.
SEXP chaosbox_limits();
// Both arguments must be single non-negative R integers. A double such as 1000 in place of 1000L
// is refused with an internal error, because the glue tests the type and does not convert.
SEXP chaosbox_sum_rules(SEXP, SEXP);
SEXP chaosbox_scratch_bytes(SEXP, SEXP);
SEXP chaosbox_surrogates(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_cross_map(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_transfer_entropy(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_cross_map_bytes(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// Declared last but registered next to chaosbox_recurrence_stream. The order of the two lists need
// not agree, since R finds a routine by its name and not by its position.
SEXP chaosbox_stream_bytes(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// Each entry holds the name R looks up, the address cast to R's generic function pointer type, and
// the argument count. R compares that count with the arguments of a .Call and raises an error when
// they differ: chaosbox_nearest is registered with 5, so a call with 4 stops before any native
// code runs. A count that disagrees with the prototype would let R call the function with the
// wrong number of arguments. The entry of nulls ends the table; R_registerRoutines receives no
// length and reads up to it.
static const R_CallMethodDef callMethods[] = {
    {"chaosbox_nearest", reinterpret_cast<DL_FUNC>(&chaosbox_nearest), 5},
    {"chaosbox_false_neighbours", reinterpret_cast<DL_FUNC>(&chaosbox_false_neighbours), 10},
    {"chaosbox_recurrence_lists", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_lists), 8},
    {"chaosbox_list_bytes", reinterpret_cast<DL_FUNC>(&chaosbox_list_bytes), 3},
    {"chaosbox_recurrence_plot_lists", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_plot_lists), 13},
    {"chaosbox_recurrence_histograms", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_histograms), 9},
    {"chaosbox_recurrence_stream", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_stream), 14},
    {"chaosbox_stream_bytes", reinterpret_cast<DL_FUNC>(&chaosbox_stream_bytes), 6},
    {"chaosbox_recurrence_cells", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_cells), 13},
    {"chaosbox_recurrence_part", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_part), 14},
    {"chaosbox_recurrence_merge", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_merge), 8},
    {"chaosbox_recurrence_density", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_density), 13},
    {"chaosbox_list_histograms", reinterpret_cast<DL_FUNC>(&chaosbox_list_histograms), 5},
    {"chaosbox_lyapunov", reinterpret_cast<DL_FUNC>(&chaosbox_lyapunov), 12},
    {"chaosbox_noise_reduction", reinterpret_cast<DL_FUNC>(&chaosbox_noise_reduction), 7},
    {"chaosbox_projective_plan", reinterpret_cast<DL_FUNC>(&chaosbox_projective_plan), 7},
    {"chaosbox_projective_noise_reduction",
     reinterpret_cast<DL_FUNC>(&chaosbox_projective_noise_reduction), 9},
    {"chaosbox_correlation_sums", reinterpret_cast<DL_FUNC>(&chaosbox_correlation_sums), 11},
    {"chaosbox_generalized_sums", reinterpret_cast<DL_FUNC>(&chaosbox_generalized_sums), 12},
    {"chaosbox_information_dimension",
     reinterpret_cast<DL_FUNC>(&chaosbox_information_dimension), 11},
    {"chaosbox_mutual_information", reinterpret_cast<DL_FUNC>(&chaosbox_mutual_information), 4},
    {"chaosbox_autocorrelation", reinterpret_cast<DL_FUNC>(&chaosbox_autocorrelation), 3},
    {"chaosbox_template_matches", reinterpret_cast<DL_FUNC>(&chaosbox_template_matches), 10},
    {"chaosbox_ordinal_patterns", reinterpret_cast<DL_FUNC>(&chaosbox_ordinal_patterns), 6},
    {"chaosbox_simplex", reinterpret_cast<DL_FUNC>(&chaosbox_simplex), 8},
    {"chaosbox_local_constant", reinterpret_cast<DL_FUNC>(&chaosbox_local_constant), 10},
    {"chaosbox_smap", reinterpret_cast<DL_FUNC>(&chaosbox_smap), 8},
    {"chaosbox_lyapunov_spectrum", reinterpret_cast<DL_FUNC>(&chaosbox_lyapunov_spectrum), 11},
    {"chaosbox_fixed_mass_order", reinterpret_cast<DL_FUNC>(&chaosbox_fixed_mass_order), 4},
    {"chaosbox_neighbour_lists", reinterpret_cast<DL_FUNC>(&chaosbox_neighbour_lists), 6},
    {"chaosbox_limits", reinterpret_cast<DL_FUNC>(&chaosbox_limits), 0},
    {"chaosbox_sum_rules", reinterpret_cast<DL_FUNC>(&chaosbox_sum_rules), 2},
    {"chaosbox_scratch_bytes", reinterpret_cast<DL_FUNC>(&chaosbox_scratch_bytes), 2},
    {"chaosbox_surrogates", reinterpret_cast<DL_FUNC>(&chaosbox_surrogates), 8},
    {"chaosbox_cross_map", reinterpret_cast<DL_FUNC>(&chaosbox_cross_map), 13},
    {"chaosbox_transfer_entropy", reinterpret_cast<DL_FUNC>(&chaosbox_transfer_entropy), 9},
    {"chaosbox_cross_map_bytes", reinterpret_cast<DL_FUNC>(&chaosbox_cross_map_bytes), 7},
    {nullptr, nullptr, 0},
};

// The .C table has a fourth field for the argument types. It is null here, so R checks the number
// of arguments but not their types: poincareMap must get 14, yet an integer vector where the
// routine reads doubles would pass unnoticed. The R callers must therefore convert each argument
// to the storage type the routine expects. .C hands over pointers to the vectors' data, and
// results come back through those same arrays. The null entry again marks the end.
static const R_CMethodDef cMethods[] = {
    {"boxAssistant", reinterpret_cast<DL_FUNC>(&boxAssistant), 7, nullptr},
    {"neighbourSearchFromBoxes", reinterpret_cast<DL_FUNC>(&neighbourSearchFromBoxes), 10, nullptr},
    {"corrDim", reinterpret_cast<DL_FUNC>(&corrDim), 12, nullptr},
    {"corrDimFromTakens", reinterpret_cast<DL_FUNC>(&corrDimFromTakens), 8, nullptr},
    {"generalizedCorrDim", reinterpret_cast<DL_FUNC>(&generalizedCorrDim), 13, nullptr},
    {"generalizedCorrDimFromTakens", reinterpret_cast<DL_FUNC>(&generalizedCorrDimFromTakens), 9,
     nullptr},
    {"d1", reinterpret_cast<DL_FUNC>(&d1), 12, nullptr},
    {"informationDimension", reinterpret_cast<DL_FUNC>(&informationDimension), 13, nullptr},
    {"maxLyapunov", reinterpret_cast<DL_FUNC>(&maxLyapunov), 12, nullptr},
    {"maxLyapunovFromTakens", reinterpret_cast<DL_FUNC>(&maxLyapunovFromTakens), 10, nullptr},
    {"nonlinearNoiseReduction", reinterpret_cast<DL_FUNC>(&nonlinearNoiseReduction), 6, nullptr},
    {"poincareMap", reinterpret_cast<DL_FUNC>(&poincareMap), 14, nullptr},
    {"spaceTimePlot", reinterpret_cast<DL_FUNC>(&spaceTimePlot), 9, nullptr},
    {"getVerticalHistogram", reinterpret_cast<DL_FUNC>(&getVerticalHistogram), 5, nullptr},
    {"getDiagonalHistogramRecurrenceHistogram",
     reinterpret_cast<DL_FUNC>(&getDiagonalHistogramRecurrenceHistogram), 6, nullptr},
    {"getHistograms", reinterpret_cast<DL_FUNC>(&getHistograms), 8, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// R calls this once it has loaded the package's shared library, finding it by the name R_init_
// followed by the library's name, so renaming the package means renaming this function. It needs C
// linkage to keep that name unmangled, and the visibility attribute keeps it exported even when
// the build hides symbols by default.
__attribute__((visibility("default"))) void R_init_chaosbox(DllInfo* dll) {
    // The tables go in R's fixed order: .C, .Call, .Fortran, .External. The two nulls say that the
    // package has no routines of the last two kinds.
    R_registerRoutines(dll, cMethods, callMethods, nullptr, nullptr);
    // Only the registered routines, and only through their symbols (C_name
    // in the namespace): no lookup by name string.
    R_useDynamicSymbols(dll, FALSE);
    // This goes further than the call above: even a registered name is refused when given as a
    // character string, so R code must use the symbol object.
    R_forceSymbols(dll, TRUE);
}

}  // extern "C"
