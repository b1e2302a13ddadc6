// The floating-point environment the exports compute in (and the faces that
// promise the same), whatever the caller left: round to nearest, every
// exception masked (a flat window's 0/0 gives NaN instead of a trap),
// denormals kept as they are. On return, on every path, the caller gets back
// exactly what it had, exception flags included.
//
// Only the state that the library's code can meet is switched: MXCSR on x86
// (the SSE unit does all the arithmetic), on 32-bit x86 also the x87 unit
// (doubles come back from functions in its registers, and loading a
// signalling NaN or a denormal there raises an exception), FPCR and FPSR on
// ARM64, and the standard environment elsewhere.
#ifndef KQ_INDS_CORE_FLOATING_POINT_SCOPE_H
#define KQ_INDS_CORE_FLOATING_POINT_SCOPE_H

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define KQ_INDS_FP_X86 1
#include <xmmintrin.h>
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define KQ_INDS_FP_ARM64 1
#else
#include <cfenv>
#endif

namespace kq {

#if defined(KQ_INDS_FP_X86)
// Round to nearest, all six exceptions masked, their flags clear, neither
// flush-to-zero (bit 15) nor denormals-are-zero (bit 6).
inline constexpr unsigned int call_mxcsr = 0x1F80;
#endif
#if (defined(__i386__) || defined(_M_IX86)) && defined(KQ_INDS_FP_X86)
// Double precision, round to nearest, all exceptions masked.
inline constexpr std::uint16_t call_x87_control = 0x027F;
#endif

class FloatingPointScope {
public:
    FloatingPointScope() noexcept
    {
#if defined(KQ_INDS_FP_X86)
        host_mxcsr_ = _mm_getcsr();
        _mm_setcsr(call_mxcsr);
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
        // fnstenv saves control, status and tags, then masks every exception.
        __asm__ __volatile__("fnstenv %0\n\tfldcw %1" : "=m"(host_x87_) : "m"(call_x87_control) : "memory");
#elif defined(_MSC_VER) && defined(_M_IX86)
        X87Environment* host = &host_x87_;
        const std::uint16_t* control = &call_x87_control;
        __asm {
            mov eax, host
            fnstenv [eax]
            mov eax, control
            fldcw [eax]
        }
#endif
#elif defined(KQ_INDS_FP_ARM64)
        __asm__ __volatile__("mrs %0, fpcr\n\tmrs %1, fpsr" : "=r"(host_fpcr_), "=r"(host_fpsr_) : : "memory");
        // Round to nearest (RMode 0), no flush-to-zero (FZ, FZ16), no default
        // NaN (DN: NaN payloads pass through as the other platforms pass
        // them), no trap enabled; the cumulative flags start clear.
        // Writing FPCR can stall the pipeline, so it is written only when the
        // host changed it.
        if (host_fpcr_ != 0) __asm__ __volatile__("msr fpcr, %0" : : "r"(std::uint64_t{0}) : "memory");
        __asm__ __volatile__("msr fpsr, %0" : : "r"(std::uint64_t{0}) : "memory");
#else
        std::feholdexcept(&host_);
        std::fesetround(FE_TONEAREST);
#endif
    }

    ~FloatingPointScope()
    {
#if defined(KQ_INDS_FP_X86)
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
        // The host's flags come back before its control word, so no flag the
        // call raised can turn into a pending trap.
        __asm__ __volatile__("fldenv %0" : : "m"(host_x87_) : "memory");
#elif defined(_MSC_VER) && defined(_M_IX86)
        X87Environment* host = &host_x87_;
        __asm {
            mov eax, host
            fldenv [eax]
        }
#endif
        // Loading a flag together with an unmasked exception traps nothing:
        // only an instruction that raises one does.
        _mm_setcsr(host_mxcsr_);
#elif defined(KQ_INDS_FP_ARM64)
        __asm__ __volatile__("msr fpsr, %0" : : "r"(host_fpsr_) : "memory");
        if (host_fpcr_ != 0) __asm__ __volatile__("msr fpcr, %0" : : "r"(host_fpcr_) : "memory");
#else
        std::fesetenv(&host_);
#endif
    }

    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

private:
#if defined(KQ_INDS_FP_X86)
    unsigned int host_mxcsr_ = 0;
#if defined(__i386__) || defined(_M_IX86)
    // What fnstenv stores in 32-bit protected mode.
    struct X87Environment {
        std::uint32_t words[7];
    };
    X87Environment host_x87_;
#endif
#elif defined(KQ_INDS_FP_ARM64)
    std::uint64_t host_fpcr_ = 0;
    std::uint64_t host_fpsr_ = 0;
#else
    std::fenv_t host_;
#endif
};

}  // namespace kq

#endif
