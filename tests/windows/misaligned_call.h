// Calls with the stack pointer off a 16-byte boundary, as a 32-bit x86 host
// may call an export: its calling convention promises only 4-byte alignment.
#ifndef KQ_INDS_TESTS_WINDOWS_MISALIGNED_CALL_H
#define KQ_INDS_TESTS_WINDOWS_MISALIGNED_CALL_H

#include <cstdint>

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define KQ_INDS_HOST_MISALIGNED_CALLS 1

namespace kq::host {

// Calls `function` with the `count` 32-bit arguments `words` (cdecl) and the
// stack pointer `misalignment` bytes above a 16-byte boundary at the call;
// returns what the function left in eax.
extern "C" std::uint32_t misaligned_call(void (*function)(), const std::uint32_t* words, int count,
                                         int misalignment) __asm__("kq_misaligned_call");

// Returns the stack pointer as it was at its call, before the return address
// was pushed: the thunk's self-test.
extern "C" void stack_at_call() __asm__("kq_stack_at_call");

}  // namespace kq::host

#endif

#endif
