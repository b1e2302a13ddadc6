// The host's side of a refusal: the whole output becomes +0.0, then the
// message becomes the only line of the log file. Nothing below this layer
// knows that the file exists.
#ifndef KQ_INDS_ABI_REFUSAL_H
#define KQ_INDS_ABI_REFUSAL_H

#include "core/status.h"

namespace kq::abi {

// Sets out[0 .. n) to +0.0; nothing when n <= 0.
void fill_zero(double* out, int n);

// Rewrites "kq_inds.txt" in the current directory with the message as its
// only line. A file that cannot be opened is silently skipped.
void log_error(const char* message);

// fill_zero over the call's own `size` (values already written included),
// then log_error of the refusal's message.
void refuse(double* out, int size, const Status& refusal);

}  // namespace kq::abi

#endif
