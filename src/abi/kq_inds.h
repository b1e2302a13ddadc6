// Generated from src/indicators/table.toml by tools/gen; do not edit.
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
// names on Windows, where the host finds the exports by those names. No
// exception leaves an export (noexcept changes no symbol name).
#ifndef KQ_INDS_H
#define KQ_INDS_H

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD. The cast keeps it a
// double where the compiler evaluates in more precision (x87): there the
// plain constant would compare unequal to the slots that hold it.
#define KQ_NO_VALUE static_cast<double>(3.4e38)

#if defined(_WIN32)
// The module-definition file is the export table; an attribute here would add
// a second, differently named export.
#define KQ_INDS_API
#else
#define KQ_INDS_API __attribute__((visibility("default")))
#endif

// Floating point: whatever the caller's floating-point environment, every
// export computes with round to nearest, every exception masked (a 0/0 gives
// NaN, never a trap) and no flush-to-zero or denormals-are-zero, so its bits
// are the documented ones. Before it returns, the caller's environment is
// back as it was, exception flags included: MXCSR on x86, on 32-bit x86 also
// the x87 control and status words, FPCR and FPSR on ARM64.

// Calling convention: the platform's C one, __cdecl on 32-bit x86 Windows
// (the caller removes the arguments; "YA" in the Microsoft names), the x64
// convention on 64-bit Windows, the System V ABI on Linux. KQ_INDS_CALL
// states it in every declaration and pointer type, so a host compiled with
// another default (/Gz, /Gr, /Gv, -mrtd) still calls, and names, the exports
// right. Each export has a pointer type, kq_<name>_fn, for a host that looks
// it up at run time (GetProcAddress, dlsym).
//
// Linking on Windows: kq_inds.lib is an import library in Microsoft's format
// for the MSVC ABI toolchains (MSVC's cl and link, clang-cl, lld-link), which
// give these declarations the DLL's own names. MinGW g++ gives them other
// (Itanium) names: it links libkq_inds.dll.a, which maps those onto the
// DLL's exports. A C program includes kq_inds_c.h instead of this header.
#if defined(_WIN32)
#define KQ_INDS_CALL __cdecl
#else
#define KQ_INDS_CALL
#endif

// Chande momentum oscillator of `series` over `period` one-bar moves, from
// -100 (only falls) to 100 (only rises). Slots 0 .. period-1 are warm-up.
// Requires 1 <= period < size.
KQ_INDS_API void KQ_INDS_CALL kq_cmo(double* const series, int size, int period, double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_cmo_fn)(double* const series, int size, int period, double* const out) noexcept;

// Chande momentum oscillator whose window at bar i holds cycles[i] / 2 moves
// (truncated; a half cycle of 1 counts as 2), from -100 to 100. Bars whose
// window reaches back before bar 0 are warm-up, wherever they fall. A cycle of
// -1, 0 or 1 fails the whole call, bars already written included; a negative
// size returns without writing or logging anything. Requires size >= 1 and
// every cycles[i] >= 2.
KQ_INDS_API void KQ_INDS_CALL kq_dCycleCmo(double* const series, int* const cycles, int size,
                                           double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_dCycleCmo_fn)(double* const series, int* const cycles, int size,
                                            double* const out) noexcept;

// DeMark oscillator: the rises of `high` over `period` one-bar moves as a
// share of those rises plus the falls of `low`, from 0 (only falls) to 100
// (only rises). Slots 0 .. period-1 are warm-up. Requires 1 <= period < size.
KQ_INDS_API void KQ_INDS_CALL kq_demark(double* const high, double* const low, int size, int period,
                                        double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_demark_fn)(double* const high, double* const low, int size, int period,
                                         double* const out) noexcept;

// Mobility Oscillator: each bar's price is spread evenly from its low to its
// high, the last `period` bars are binned into `resolution` equal bins between
// their lowest low and highest high, and the close's bin probability is set
// against the most probable bin's: 100 x (1 - p_close / p_peak), positive when
// the close lies above the middle of that bin, negative below, from -100 to
// 100. Slots 0 .. period-2 are warm-up; a series shorter than `period` gets
// only warm-up markers. A call also fails at the first bar whose window is
// flat or holds a high below its low, whose top bin boundary rounds below the
// highest high, or whose close lies outside the window's bins (a NaN close
// included). Requires period >= 5 and resolution >= 3.
KQ_INDS_API void KQ_INDS_CALL kq_mo(double* const high, double* const low, double* const close, int size, int period,
                                    int resolution, double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_mo_fn)(double* const high, double* const low, double* const close, int size, int period,
                                     int resolution, double* const out) noexcept;

// Reactivity: the change of the bar midpoint (high + low) / 2 since `period`
// bars before, times the bar's share of the window's summed high-low range,
// divided by `third` at the bar relative to its mean over the window of
// `period` bars. Slots 0 .. period-1 are warm-up. Requires 1 <= period < size.
KQ_INDS_API void KQ_INDS_CALL kq_reactivity(double* const high, double* const low, double* const third, int size,
                                            int period, double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_reactivity_fn)(double* const high, double* const low, double* const third, int size,
                                             int period, double* const out) noexcept;

// One scale of a causal, undecimated Haar decomposition of `series` in
// `levels` averaging passes; pass k averages each bar with the bar 2^k
// earlier, or with bar 0 when there is none. `scale` 0 .. levels-1 returns the
// detail that pass removed; `scale` == levels the smooth after the last pass.
// The details and that smooth add up to the series, within rounding. No
// warm-up: every slot gets a value. Requires size >= 4, 0 <= scale <= levels
// and 1 <= levels <= 16.
KQ_INDS_API void KQ_INDS_CALL kq_redunhaar(double* const series, int size, int scale, int levels,
                                           double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_redunhaar_fn)(double* const series, int size, int scale, int levels,
                                            double* const out) noexcept;

// Random walk index of the highs: how far `high` stands above the lowest low
// of the last `period` bars, in units of their average high-low range times
// sqrt(period). Slots 0 .. period-2 are warm-up. Requires 1 <= period < size.
KQ_INDS_API void KQ_INDS_CALL kq_rwihi(double* const high, double* const low, int size, int period,
                                       double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_rwihi_fn)(double* const high, double* const low, int size, int period,
                                        double* const out) noexcept;

// Random walk index of the lows: how far `low` stands below the highest high
// of the last `period` bars, in the same units as kq_rwihi. Slots
// 0 .. period-2 are warm-up. Requires 1 <= period < size.
KQ_INDS_API void KQ_INDS_CALL kq_rwilo(double* const high, double* const low, int size, int period,
                                       double* const out) noexcept;
typedef void(KQ_INDS_CALL* kq_rwilo_fn)(double* const high, double* const low, int size, int period,
                                        double* const out) noexcept;

#endif
