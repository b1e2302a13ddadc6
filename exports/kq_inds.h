// kq_inds: technical-analysis indicators for hosts that load the library and
// call one export at a time.
//
// Every export follows one contract:
//  - Arguments: the input series, then `size`, then the indicator's integer
//    parameters, then `out`. Series are arrays of `size` doubles, element 0 the
//    oldest bar; inputs are only read.
//  - `out` receives all `size` slots: KQ_NO_VALUE for warm-up bars, a value
//    for every later bar.
//  - A call that cannot compute sets all `size` slots of `out` to +0.0 and
//    rewrites "kq_inds.txt" in the current directory with one line naming the
//    indicator and the reason. A successful call leaves that file alone.
//  - No state is kept between calls; calls from several threads do not
//    disturb one another (only the log file is shared).
//
// The pointer parameters are `T* const`: that is part of the exported symbol
// names on Windows, where the host finds the exports by those names.
#ifndef KQ_INDS_H
#define KQ_INDS_H

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD.
#define KQ_NO_VALUE 3.4e38

#if defined(_WIN32)
// The module-definition file is the export table; an attribute here would add
// a second, differently named export.
#define KQ_INDS_API
#else
#define KQ_INDS_API __attribute__((visibility("default")))
#endif

// Chande momentum oscillator of `series` over `period` one-bar moves, from
// -100 (only falls) to 100 (only rises). Slots 0 .. period-1 are warm-up.
// Requires 1 <= period < size.
KQ_INDS_API void kq_cmo(double* const series, int size, int period, double* const out);

// One scale of a causal, undecimated Haar decomposition of `series` in
// `levels` averaging passes (1 to 16); pass k averages each bar with the bar
// 2^k earlier, or with bar 0 when there is none. `scale` 0 .. levels-1 returns
// the detail that pass removed; `scale` == levels the smooth after the last
// pass. The details and that smooth add up to the series, within rounding.
// No warm-up: every slot gets a value. Requires size >= 4 and
// 0 <= scale <= levels.
KQ_INDS_API void kq_redunhaar(double* const series, int size, int scale, int levels, double* const out);

#endif
