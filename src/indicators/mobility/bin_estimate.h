// An estimate of every bin's probability over the window, kept bin by bin:
// each window bar adds to the bins its range covers only, so that a bar
// costs about as much as the bins it spans. Never output; it only decides
// which bins can be the peak (docs/mobility_bound.md bounds its error).
#ifndef KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_H
#define KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_H

#include "simd/kernel.h"

namespace kq::mobility_rows {

// One bar's whole mass in the estimate's fixed point. Every estimate is a
// whole number of units below 2^52 (2048 bars of at most 1.34 x 2^40 units
// each in a bin), so estimates add and come off again with no rounding.
inline constexpr double whole_share = 0x1p40;

// The call's boundaries, B(j) = fl(fl((j - 1) x step) + lowest), which the
// forms work out again where they need one. Built only where step is normal
// and finite and the boundaries lie within an eighth of a bin of the ideal
// line (see fits), so that guessing a price's place from its distance to
// Lowest is never more than one off.
struct BinGrid {
    int bins;
    double lowest;
    double step;
    double per_step;  // 1 / step, for the guesses
};

// Whether the boundaries of these extremes and bin width suit the estimate;
// then `margin` is twice its error bound, in units.
bool fits(double highest, double lowest, double step, int bars, double& margin);

// The estimate lives in estimate[1 ... bins + 1]: bin j's units at
// estimate[j], and at estimate[bins + 1] the mass above B(bins + 1) when it
// lies below Highest, which no bin holds. estimate_slots(bins) doubles in
// all: the forms read and write whole registers past the last bin.
inline int estimate_slots(int bins) { return bins + 12; }

// The window's estimate anew (every slot written) from its bars (all
// finite, each high at or above its low, each range 0 or at least 2^-900,
// within the grid).
using EstimateWindow = void (*)(const BinGrid& grid, const double* highs, const double* lows, int bars,
                                double* estimate);

// The bar before's estimate carried on: the entering bar added and the
// leaving bar taken off, each exactly as the window's estimate adds it.
using ReplaceBar = void (*)(const BinGrid& grid, double entering_high, double entering_low, double leaving_high,
                            double leaving_low, double* estimate);

// candidates[0 ...] = the bins 1 ... bins whose estimate is within `margin`
// of the largest, in index order. Returns their count, or -1 when they are
// more than `most`; `candidates` has room for `most`, all of which may be
// written.
using PickBins = int (*)(const double* estimate, int bins, double margin, int most, int* candidates);

// The terms of a few bars in a row and of the bars `period` before them,
// worked out at once on one grid; opaque to the caller.
struct alignas(64) TermsAhead {
    unsigned char bytes[512];
};

// As ReplaceBar, for bar first + lane: entering bar first + lane, leaving
// bar first + lane - period, of the series `high` and `low`. Lane 0 works
// out the terms of bars first ... first + ahead - 1 (ahead as the form
// says) and of the bars leaving with them into `terms`; the lanes after it
// read them, and so hold only while the grid is the one lane 0 had. Every
// bar read exists.
using ReplaceAhead = void (*)(const BinGrid& grid, const double* high, const double* low, int first, int period,
                              int lane, TermsAhead& terms, double* estimate);

// The forms for one kernel (the portable ones where this build has no
// vector form of its own), in the unit that builds them.
struct EstimateForms {
    EstimateWindow window;
    ReplaceBar replace;
    PickBins pick;
    ReplaceAhead replace_ahead;  // null where a register holds too few lanes
    int ahead;                   // the bars one ReplaceAhead's lane 0 covers, or 0
};
EstimateForms estimate_forms_for(Kernel kernel);

#if defined(KQ_INDS_AVX2_KERNELS)
// In bin_estimate_avx2.cpp; only on a processor with AVX2.
EstimateForms estimate_forms_avx2();
#endif
#if defined(KQ_INDS_AVX512_KERNELS)
// In bin_estimate_avx512.cpp; only on a processor with AVX-512 F and DQ.
EstimateForms estimate_forms_avx512();
#endif

}  // namespace kq::mobility_rows

#endif
