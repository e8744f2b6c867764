// Included first by every library source: products and sums are rounded one by
// one, never fused into a multiply-add, whatever flags the compiler is given
// (R's own CXXFLAGS, -march=native on a machine with FMA). Several results
// depend on the rounding order (crossing times, sums over pairs), and every build
// of the kernels must give the same bits.
//
// It has to come before any other include so that the policy also covers the
// inline functions and templates of the headers that follow. Clang honours it
// unless -ffp-contract=fast is given explicitly; GCC ignores the standard
// pragma, hence its own optimize pragma, which applies to every function
// defined after it.
#ifndef CHAOSBOX_FP_CONTRACT_HPP
#define CHAOSBOX_FP_CONTRACT_HPP

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif

#endif
