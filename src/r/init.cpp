// Registration of the package's .Call routines with R. The 18 library routines
// stay findable by name for .C: dynamic symbol lookup remains on.
#include "fp_contract.hpp"
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

extern "C" {

SEXP chaosbox_nearest(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_lists(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_plot_lists(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                    SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_histograms(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_stream(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_cells(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                               SEXP, SEXP);
SEXP chaosbox_recurrence_part(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                              SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_merge(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_recurrence_density(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                 SEXP, SEXP);
SEXP chaosbox_list_histograms(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_lyapunov(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_noise_reduction(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_glue_selftest(SEXP, SEXP, SEXP);
SEXP chaosbox_correlation_sums(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP chaosbox_generalized_sums(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                               SEXP);
SEXP chaosbox_information_dimension(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP,
                                    SEXP);

static const R_CallMethodDef callMethods[] = {
    {"chaosbox_nearest", reinterpret_cast<DL_FUNC>(&chaosbox_nearest), 5},
    {"chaosbox_recurrence_lists", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_lists), 8},
    {"chaosbox_recurrence_plot_lists", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_plot_lists), 13},
    {"chaosbox_recurrence_histograms", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_histograms), 9},
    {"chaosbox_recurrence_stream", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_stream), 14},
    {"chaosbox_recurrence_cells", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_cells), 13},
    {"chaosbox_recurrence_part", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_part), 14},
    {"chaosbox_recurrence_merge", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_merge), 7},
    {"chaosbox_recurrence_density", reinterpret_cast<DL_FUNC>(&chaosbox_recurrence_density), 13},
    {"chaosbox_list_histograms", reinterpret_cast<DL_FUNC>(&chaosbox_list_histograms), 5},
    {"chaosbox_lyapunov", reinterpret_cast<DL_FUNC>(&chaosbox_lyapunov), 12},
    {"chaosbox_noise_reduction", reinterpret_cast<DL_FUNC>(&chaosbox_noise_reduction), 7},
    {"chaosbox_glue_selftest", reinterpret_cast<DL_FUNC>(&chaosbox_glue_selftest), 3},
    {"chaosbox_correlation_sums", reinterpret_cast<DL_FUNC>(&chaosbox_correlation_sums), 11},
    {"chaosbox_generalized_sums", reinterpret_cast<DL_FUNC>(&chaosbox_generalized_sums), 12},
    {"chaosbox_information_dimension",
     reinterpret_cast<DL_FUNC>(&chaosbox_information_dimension), 11},
    {nullptr, nullptr, 0},
};

__attribute__((visibility("default"))) void R_init_chaosbox(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, TRUE);
}

}  // extern "C"
