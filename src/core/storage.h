// The one place the containers get their memory from. It is a separate
// translation unit so that tests can link their own definition and make a
// chosen request fail; the shipped library keeps no state here.
#ifndef KQ_INDS_CORE_STORAGE_H
#define KQ_INDS_CORE_STORAGE_H

#include <cstddef>

namespace kq {

// Returns `count` doubles, all +0.0, or nullptr when they cannot be had.
// `count` is at least 1 and its byte size fits one request.
double* request_zeroed_doubles(std::size_t count);

// Gives back what request_zeroed_doubles returned.
void release_doubles(double* data);

}  // namespace kq

#endif
