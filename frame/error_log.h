// What every export shares on its way out: the warm-up marker and the two
// steps of the failure path.
#ifndef KQ_INDS_FRAME_ERROR_LOG_H
#define KQ_INDS_FRAME_ERROR_LOG_H

#include <bit>
#include <cstdint>

#include "kq_inds.h"

namespace kq {

// A finite number, neither infinity nor FLT_MAX: hosts test for it exactly.
inline constexpr double NO_VALUE = KQ_NO_VALUE;
static_assert(std::bit_cast<std::uint64_t>(NO_VALUE) == 0x47EFF933C78CDFADull);

// Sets out[0 .. n) to +0.0; nothing when n <= 0.
void fill_zero(double* out, int n);

// Rewrites "kq_inds.txt" in the current directory with the message as its
// only line. A file that cannot be opened is silently skipped.
void log_error(const char* message);

}  // namespace kq

#endif
