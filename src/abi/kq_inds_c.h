// Generated from src/indicators/table.toml by tools/gen; do not edit.
// kq_inds for C programs. The library's exports are C++ functions (kq_inds.h
// has the whole contract, for C++ hosts); this header declares the same ones
// for C under the symbols the library exports, given as asm labels, which
// GCC and Clang support: the Itanium names on Linux, the target's Microsoft
// names on Windows (a C program links kq_inds.lib; MinGW's ld reads it too).
// A compiler without asm labels (MSVC's cl) gets no declarations, only the
// symbol names (KQ_<NAME>_SYMBOL) and the pointer types, for GetProcAddress.
//
// The contract is kq_inds.h's: the input series, then `size`, then the integer
// parameters, then `out`; all `size` slots of `out` written, KQ_NO_VALUE for
// warm-up bars; a call that cannot compute sets every slot to +0.0 and
// rewrites "kq_inds.txt" in the current directory with one line naming the
// indicator and the reason. Each call computes in its own floating-point
// environment and gives the caller's back, flags included. The calling
// convention is __cdecl on 32-bit x86 Windows (KQ_INDS_CALL), the platform's C
// one elsewhere.
#ifndef KQ_INDS_C_H
#define KQ_INDS_C_H

#ifdef __cplusplus
#error "kq_inds_c.h is for C: a C++ program includes kq_inds.h"
#endif

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD. The cast keeps it a
// double where the compiler evaluates in more precision (x87): there the
// plain constant would compare unequal to the slots that hold it.
#define KQ_NO_VALUE ((double)3.4e38)

#if defined(_WIN32)
#define KQ_INDS_CALL __cdecl
#else
#define KQ_INDS_CALL
#endif

// The exported symbol of each function, for this target.
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
#define KQ_CMO_SYMBOL "?kq_cmo@@YAXQEANHH0@Z"
#define KQ_DCYCLECMO_SYMBOL "?kq_dCycleCmo@@YAXQEANQEAHH0@Z"
#define KQ_DEMARK_SYMBOL "?kq_demark@@YAXQEAN0HH0@Z"
#define KQ_MO_SYMBOL "?kq_mo@@YAXQEAN00HHH0@Z"
#define KQ_REACTIVITY_SYMBOL "?kq_reactivity@@YAXQEAN00HH0@Z"
#define KQ_REDUNHAAR_SYMBOL "?kq_redunhaar@@YAXQEANHHH0@Z"
#define KQ_RWIHI_SYMBOL "?kq_rwihi@@YAXQEAN0HH0@Z"
#define KQ_RWILO_SYMBOL "?kq_rwilo@@YAXQEAN0HH0@Z"
#elif defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KQ_CMO_SYMBOL "?kq_cmo@@YAXQANHH0@Z"
#define KQ_DCYCLECMO_SYMBOL "?kq_dCycleCmo@@YAXQANQAHH0@Z"
#define KQ_DEMARK_SYMBOL "?kq_demark@@YAXQAN0HH0@Z"
#define KQ_MO_SYMBOL "?kq_mo@@YAXQAN00HHH0@Z"
#define KQ_REACTIVITY_SYMBOL "?kq_reactivity@@YAXQAN00HH0@Z"
#define KQ_REDUNHAAR_SYMBOL "?kq_redunhaar@@YAXQANHHH0@Z"
#define KQ_RWIHI_SYMBOL "?kq_rwihi@@YAXQAN0HH0@Z"
#define KQ_RWILO_SYMBOL "?kq_rwilo@@YAXQAN0HH0@Z"
#elif defined(_WIN32)
#error "kq_inds is built for x64 and x86 Windows"
#else
#define KQ_CMO_SYMBOL "_Z6kq_cmoPdiiS_"
#define KQ_DCYCLECMO_SYMBOL "_Z12kq_dCycleCmoPdPiiS_"
#define KQ_DEMARK_SYMBOL "_Z9kq_demarkPdS_iiS_"
#define KQ_MO_SYMBOL "_Z5kq_moPdS_S_iiiS_"
#define KQ_REACTIVITY_SYMBOL "_Z13kq_reactivityPdS_S_iiS_"
#define KQ_REDUNHAAR_SYMBOL "_Z12kq_redunhaarPdiiiS_"
#define KQ_RWIHI_SYMBOL "_Z8kq_rwihiPdS_iiS_"
#define KQ_RWILO_SYMBOL "_Z8kq_rwiloPdS_iiS_"
#endif

#if defined(__GNUC__) || defined(__clang__)
#if defined(_WIN32) && !defined(__clang__)
#define KQ_INDS_C_LABEL(symbol) __asm__("\"" symbol "\"")
#elif defined(_WIN32)
#define KQ_INDS_C_LABEL(symbol) __asm__(symbol)
#else
#define KQ_INDS_C_STRING(prefix) #prefix
#define KQ_INDS_C_PREFIX(prefix) KQ_INDS_C_STRING(prefix)
#define KQ_INDS_C_LABEL(symbol) __asm__(KQ_INDS_C_PREFIX(__USER_LABEL_PREFIX__) symbol)
#endif
#endif

// Chande momentum oscillator of `series` over `period` one-bar moves, from
// -100 (only falls) to 100 (only rises). Slots 0 .. period-1 are warm-up.
// Requires 1 <= period < size.
typedef void(KQ_INDS_CALL* kq_cmo_fn)(double* const series, int size, int period, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_cmo(double* const series, int size, int period, double* const out) KQ_INDS_C_LABEL(KQ_CMO_SYMBOL);
#endif

// Chande momentum oscillator whose window at bar i holds cycles[i] / 2 moves
// (truncated; a half cycle of 1 counts as 2), from -100 to 100. Bars whose
// window reaches back before bar 0 are warm-up, wherever they fall. A cycle of
// -1, 0 or 1 fails the whole call, bars already written included; a negative
// size returns without writing or logging anything. Requires size >= 1 and
// every cycles[i] >= 2.
typedef void(KQ_INDS_CALL* kq_dCycleCmo_fn)(double* const series, int* const cycles, int size, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_dCycleCmo(double* const series, int* const cycles, int size, double* const out)
    KQ_INDS_C_LABEL(KQ_DCYCLECMO_SYMBOL);
#endif

// DeMark oscillator: the rises of `high` over `period` one-bar moves as a
// share of those rises plus the falls of `low`, from 0 (only falls) to 100
// (only rises). Slots 0 .. period-1 are warm-up. Requires 1 <= period < size.
typedef void(KQ_INDS_CALL* kq_demark_fn)(double* const high, double* const low, int size, int period,
                                         double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_demark(double* const high, double* const low, int size, int period, double* const out)
    KQ_INDS_C_LABEL(KQ_DEMARK_SYMBOL);
#endif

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
typedef void(KQ_INDS_CALL* kq_mo_fn)(double* const high, double* const low, double* const close, int size, int period,
                                     int resolution, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_mo(double* const high, double* const low, double* const close, int size, int period,
                        int resolution, double* const out) KQ_INDS_C_LABEL(KQ_MO_SYMBOL);
#endif

// Reactivity: the change of the bar midpoint (high + low) / 2 since `period`
// bars before, times the bar's share of the window's summed high-low range,
// divided by `third` at the bar relative to its mean over the window of
// `period` bars. Slots 0 .. period-1 are warm-up. Requires 1 <= period < size.
typedef void(KQ_INDS_CALL* kq_reactivity_fn)(double* const high, double* const low, double* const third, int size,
                                             int period, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_reactivity(double* const high, double* const low, double* const third, int size, int period,
                                double* const out) KQ_INDS_C_LABEL(KQ_REACTIVITY_SYMBOL);
#endif

// One scale of a causal, undecimated Haar decomposition of `series` in
// `levels` averaging passes; pass k averages each bar with the bar 2^k
// earlier, or with bar 0 when there is none. `scale` 0 .. levels-1 returns the
// detail that pass removed; `scale` == levels the smooth after the last pass.
// The details and that smooth add up to the series, within rounding. No
// warm-up: every slot gets a value. Requires size >= 4, 0 <= scale <= levels
// and 1 <= levels <= 16.
typedef void(KQ_INDS_CALL* kq_redunhaar_fn)(double* const series, int size, int scale, int levels, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_redunhaar(double* const series, int size, int scale, int levels, double* const out)
    KQ_INDS_C_LABEL(KQ_REDUNHAAR_SYMBOL);
#endif

// Random walk index of the highs: how far `high` stands above the lowest low
// of the last `period` bars, in units of their average high-low range times
// sqrt(period). Slots 0 .. period-2 are warm-up. Requires 1 <= period < size.
typedef void(KQ_INDS_CALL* kq_rwihi_fn)(double* const high, double* const low, int size, int period, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_rwihi(double* const high, double* const low, int size, int period, double* const out)
    KQ_INDS_C_LABEL(KQ_RWIHI_SYMBOL);
#endif

// Random walk index of the lows: how far `low` stands below the highest high
// of the last `period` bars, in the same units as kq_rwihi. Slots
// 0 .. period-2 are warm-up. Requires 1 <= period < size.
typedef void(KQ_INDS_CALL* kq_rwilo_fn)(double* const high, double* const low, int size, int period, double* const out);
#ifdef KQ_INDS_C_LABEL
void KQ_INDS_CALL kq_rwilo(double* const high, double* const low, int size, int period, double* const out)
    KQ_INDS_C_LABEL(KQ_RWILO_SYMBOL);
#endif

#endif
