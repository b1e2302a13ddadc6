// The failure path, written once for all exports.
#ifndef KQ_INDS_FRAME_CALL_FRAME_H
#define KQ_INDS_FRAME_CALL_FRAME_H

#include <initializer_list>

namespace kq {

struct Check {
    bool failed;
    const char* message;
};

// The whole output becomes +0.0 (values already written included), then the
// message becomes the log file's only line. Containers are released by their
// owners' scope when the caller returns.
void fail(double* out, int size, const char* message);

// Takes the failure path for the first check that failed, in the order
// given; true when the call must end.
bool rejected(double* out, int size, std::initializer_list<Check> checks);

}  // namespace kq

#endif
