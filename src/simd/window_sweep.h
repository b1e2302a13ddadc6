// Computes window indicators many slots at a time without changing a bit.
//
// Every output slot folds its own window (a sum, a highest, a lowest) in the
// order its indicator fixes; only slots are spread across lanes, never the
// elements of one window. Lane j of a register holds slot s + j, so at step k
// every lane reads its own window's k-th element, and the registers of a
// block carry independent chains that keep the adders busy.
//
// Slots go in tiles. For a tile the indicator stages the elements its slots
// read (moves split into parts, say) in arrays on the stack, and a window
// longer than one piece is folded a piece at a time, the partial folds
// carried on the stack between pieces. So no storage is requested here, and
// a call fails no differently than the straightforward code.
//
// An indicator's sweep provides:
//   using FoldA, FoldB: the folds of its two windows (SumFold, LowestFold, ...)
//   static constexpr Order order: the order of each window's elements
//   int period: the number of elements of every window
//   Sources stage<L>(int first, int count): the elements numbered first ..
//     first + count - 1 of both windows (count >= L::width); element
//     numbers are bars or moves, whatever the indicator counts windows in
//   void finish<L>(int slot, V a, V b): the values of slots slot ..
//     slot + L::width - 1 from their two folds, written to the output
// Internal linkage throughout, as in lanes.h.
#ifndef KQ_INDS_SIMD_WINDOW_SWEEP_H
#define KQ_INDS_SIMD_WINDOW_SWEEP_H

#include <cstddef>
#include <utility>

#include "core/interruption.h"
#include "simd/lanes.h"

namespace kq {
namespace {

// Slot t's window holds elements t - period + 1 to t.
enum class Order {
    oldest_first,  // element t - period + 1 is folded first
    newest_first,  // element t is folded first
};

struct Sources {
    const double* a;  // element `first` of stage's call at a[0]
    const double* b;
};

// From +0.0, so a window of -0.0 sums to +0.0.
struct SumFold {
    template <class L> static typename L::V start(typename L::V first) { return L::add(L::all(0.0), first); }
    template <class L> static typename L::V next(typename L::V running, typename L::V x) { return L::add(running, x); }
};

// The first element is the running value; each later one replaces it by the
// container rules (see DoubleArray::lowest and highest).
struct LowestFold {
    template <class L> static typename L::V start(typename L::V first) { return first; }
    template <class L> static typename L::V next(typename L::V running, typename L::V x)
    {
        return L::lower(running, x);
    }
};

struct HighestFold {
    template <class L> static typename L::V start(typename L::V first) { return first; }
    template <class L> static typename L::V next(typename L::V running, typename L::V x)
    {
        return L::higher(running, x);
    }
};

inline constexpr int tile_slots = 256;
inline constexpr int piece_elements = 256;
// What stage is asked for at most: a tile's slots need one piece each.
inline constexpr int staged_capacity = tile_slots + piece_elements - 1;

constexpr int smaller(int a, int b) { return a < b ? a : b; }

// Calls f(r) for r = 0 .. Count - 1, each r a constant, so that arrays of
// registers indexed by it stay in registers.
template <int Count, class F> void for_each_register(F&& f)
{
    [&]<int... r>(std::integer_sequence<int, r...>) { (f(std::integral_constant<int, r>{}), ...); }
    (std::make_integer_sequence<int, Count>{});
}

// The partial folds of a tile's slots between pieces. Each piece reads the
// last piece's and writes its own, so a register that steps back over slots
// already folded folds them again from the same start, to the same result.
struct Carried {
    double a[tile_slots];
    double b[tile_slots];
};

// Folds steps k0 .. k1 - 1 of the windows of slots t0 + s .. t0 + s +
// Vectors * width - 1, reading the elements from `sources` (element `first`
// of the tile's piece at offset 0). Carries the folds on, or finishes them.
//
// Register r's window starts r * width elements after register 0's, so one
// loaded element serves every register, each at its own step: a load per
// element and not per register, which is what bounds the plain loop. Near
// both ends of the piece some registers are outside their windows.
template <class L, int Vectors, class Sweep>
void fold_block(Sweep& sweep, const Sources& sources, int t0, int s, int k0, int k1, const Carried& carried,
                Carried& carry)
{
    using V = typename L::V;
    using FoldA = typename Sweep::FoldA;
    using FoldB = typename Sweep::FoldB;
    constexpr bool oldest_first = Sweep::order == Order::oldest_first;
    constexpr int reach = (Vectors - 1) * L::width;
    const int steps = k1 - k0;
    const bool fresh = k0 == 0;

    // Register r reads position i + lag(r) at its step i; positions run in
    // the order each window is folded in.
    const auto lag = [](int r) { return oldest_first ? r * L::width : (Vectors - 1 - r) * L::width; };
    const auto element = [&](int position) { return oldest_first ? s + position : s + steps - 1 + reach - position; };

    // Each register starts from its window's first element, or from what
    // the last piece carried.
    constexpr std::size_t registers = Vectors;
    V a[registers];
    V b[registers];
    for_each_register<Vectors>([&](auto r) {
        if (fresh) {
            a[r] = FoldA::template start<L>(L::load(sources.a + element(lag(r))));
            b[r] = FoldB::template start<L>(L::load(sources.b + element(lag(r))));
        }
        else {
            a[r] = L::load(carried.a + s + r * L::width);
            b[r] = L::load(carried.b + s + r * L::width);
        }
    });
    const int first_step = fresh ? 1 : 0;

    // Register r's windows begin rank(r) registers after the first one's.
    constexpr auto rank = [](int r) { return oldest_first ? r : Vectors - 1 - r; };
    const auto fold = [&](auto r, V next_a, V next_b) {
        a[r] = FoldA::template next<L>(a[r], next_a);
        b[r] = FoldB::template next<L>(b[r], next_b);
    };

    // A piece shorter than one run per register folds plainly, a load per
    // register per step.
    if (steps < Vectors * L::width) {
        for (int i = first_step; i < steps; ++i)
            for_each_register<Vectors>([&](auto r) {
                fold(r, L::load(sources.a + element(i + lag(r))), L::load(sources.b + element(i + lag(r))));
            });
    }
    else {
        // Register by register the windows begin: in the g-th run of width
        // positions the registers of rank below g are folding, and the one
        // of rank g joins at the run's first position, or at its second when
        // that first element is what it started from.
        for_each_register<Vectors>([&](auto g) {
            constexpr int run = decltype(g)::value;
            for (int j = 0; j < L::width; ++j) {
                const int position = run * L::width + j;
                const V next_a = L::load(sources.a + element(position));
                const V next_b = L::load(sources.b + element(position));
                for_each_register<Vectors>([&](auto r) {
                    constexpr int order = rank(decltype(r)::value);
                    if constexpr (order < run)
                        fold(r, next_a, next_b);
                    else if constexpr (order == run) {
                        if (j >= first_step) fold(r, next_a, next_b);
                    }
                });
            }
        });
        for (int position = Vectors * L::width; position < steps; ++position) {
            const V next_a = L::load(sources.a + element(position));
            const V next_b = L::load(sources.b + element(position));
            for_each_register<Vectors>([&](auto r) { fold(r, next_a, next_b); });
        }
        // And they end the same way: in the h-th run past the last register
        // 0 reads, only the registers of rank above h are still folding.
        for_each_register<Vectors - 1>([&](auto h) {
            constexpr int run = decltype(h)::value;
            for (int j = 0; j < L::width; ++j) {
                const int position = steps + run * L::width + j;
                const V next_a = L::load(sources.a + element(position));
                const V next_b = L::load(sources.b + element(position));
                for_each_register<Vectors>([&](auto r) {
                    if constexpr (rank(decltype(r)::value) > run) fold(r, next_a, next_b);
                });
            }
        });
    }

    if (k1 == sweep.period) {
        for_each_register<Vectors>([&](auto r) { sweep.template finish<L>(t0 + s + r * L::width, a[r], b[r]); });
    }
    else {
        for_each_register<Vectors>([&](auto r) {
            L::store(carry.a + s + r * L::width, a[r]);
            L::store(carry.b + s + r * L::width, b[r]);
        });
    }
}

// Writes the values of slots first_slot .. end_slot - 1; at least L::width of
// them. A slot's value depends on its window alone, so where the slots do not
// fill whole registers the last register steps back over slots already
// written and writes them again, unchanged.
template <class L, class Sweep> void sweep_slots(Sweep& sweep, int first_slot, int end_slot)
{
    constexpr int block_slots = L::block * L::width;
    Carried carried[2];
    // Steps are taken as what remains, so that no index passes INT_MAX.
    for (int next = first_slot; next < end_slot;) {
        if (interruption_requested()) return;
        const int t1 = next + smaller(tile_slots, end_slot - next);
        const int t0 = t1 - next < L::width ? t1 - L::width : next;
        next = t1;
        const int slots = t1 - t0;
        for (int k0 = 0, k1 = 0; k0 < sweep.period; k0 = k1) {
            k1 = k0 + smaller(piece_elements, sweep.period - k0);
            const int first = Sweep::order == Order::oldest_first ? t0 - sweep.period + 1 + k0 : t0 - (k1 - 1);
            const Sources sources = sweep.template stage<L>(first, slots + (k1 - k0) - 1);
            const Carried& from = carried[(k0 / piece_elements + 1) % 2];
            Carried& to = carried[(k0 / piece_elements) % 2];
            int s = 0;
            for (; s + block_slots <= slots; s += block_slots)
                fold_block<L, L::block>(sweep, sources, t0, s, k0, k1, from, to);
            for (; s + L::width <= slots; s += L::width) fold_block<L, 1>(sweep, sources, t0, s, k0, k1, from, to);
            if (s < slots) fold_block<L, 1>(sweep, sources, t0, slots - L::width, k0, k1, from, to);
        }
    }
}

// Stages `count` (>= L::width) elements a register at a time: part(i) does
// the L::width elements from offset i. The last register steps back like the
// slots do, staging some elements again.
template <class L, class Part> void stage_elements(int count, Part&& part)
{
    int i = 0;
    for (; i + L::width <= count; i += L::width) part(i);
    if (i < count) part(count - L::width);
}

// AVX-512 folds a window of fewer elements than one run per register of a
// block (Avx512Lanes: 4 x 8) with a 64-byte load per register and step,
// and those loads split cache lines: there AVX2 is faster, so the avx512
// kernel runs AVX2 for shorter windows (docs/speed.md has the figures).
inline constexpr int avx512_least_period = 32;

// Runs an indicator's sweep with the widest lanes that `kernel` allows and
// the slots fill. The AVX2 and AVX-512 sweeps live in their own translation
// units, built with -mavx2 or -mavx512f -mavx512dq, behind plain functions
// of the indicator's inputs: sweep_avx2(inputs, first_slot, end_slot) and
// sweep_avx512 likewise.
// On AArch64 the NEON form is built into the baseline units, as every
// AArch64 processor has it. Where no vector form is built (other
// processors), only the portable form is left and `kernel` has no choice to
// make.
template <class Sweep, class Inputs>
void sweep_with([[maybe_unused]] Kernel kernel, const Inputs& inputs, int first_slot, int end_slot)
{
    [[maybe_unused]] const int slots = end_slot - first_slot;
#if defined(KQ_INDS_AVX512_KERNELS)
    if (kernel == Kernel::avx512 && slots >= 8 && inputs.period >= avx512_least_period) {
        sweep_avx512(inputs, first_slot, end_slot);
        return;
    }
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    // Every processor with AVX-512 has AVX2.
    if ((kernel == Kernel::avx2 || kernel == Kernel::avx512) && slots >= 4) {
        sweep_avx2(inputs, first_slot, end_slot);
        return;
    }
#endif
    Sweep sweep(inputs);
#if defined(KQ_INDS_NEON_KERNELS)
    if (kernel == Kernel::neon && slots >= NeonLanes::width) {
        sweep_slots<NeonLanes>(sweep, first_slot, end_slot);
        return;
    }
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    if (kernel != Kernel::portable && slots >= Sse2Lanes::width) {
        sweep_slots<Sse2Lanes>(sweep, first_slot, end_slot);
        return;
    }
#endif
    sweep_slots<ScalarLanes>(sweep, first_slot, end_slot);
}

}  // namespace
}  // namespace kq

#endif
