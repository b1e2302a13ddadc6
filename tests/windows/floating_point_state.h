// The floating-point state a host leaves for a call and gets back from it:
// MXCSR, and on 32-bit x86 the x87 control and status words.
#ifndef KQ_INDS_TESTS_WINDOWS_FLOATING_POINT_STATE_H
#define KQ_INDS_TESTS_WINDOWS_FLOATING_POINT_STATE_H

#include <xmmintrin.h>

#include <cstdint>

namespace kq::host {

struct FloatingPointState {
    unsigned int mxcsr;
    std::uint16_t x87_control;  // 32-bit x86 only; 0 elsewhere
    std::uint16_t x87_status;   // its exception flags (bits 0 to 5)
    bool operator==(const FloatingPointState&) const = default;
};

inline FloatingPointState floating_point_state()
{
    FloatingPointState state{_mm_getcsr(), 0, 0};
#if defined(__i386__)
    __asm__ __volatile__("fnstcw %0\n\tfnstsw %1" : "=m"(state.x87_control), "=m"(state.x87_status));
    state.x87_status &= 0x3F;
#endif
    return state;
}

// Sets MXCSR and the x87 control word, and clears the x87 flags (which the
// host's loads of doubles may have raised) so that unmasking traps nothing.
inline void set_floating_point(unsigned int mxcsr, std::uint16_t x87_control)
{
    _mm_setcsr(mxcsr);
#if defined(__i386__)
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(x87_control));
#else
    (void)x87_control;
#endif
}

// The process's own: round to nearest, everything masked.
inline void set_default_floating_point() { set_floating_point(0x1F80, 0x037F); }

}  // namespace kq::host

#endif
