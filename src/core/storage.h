// The one place the containers get their memory from. It is a separate
// translation unit so that tests can link their own definition and make a
// chosen request fail; the shipped library keeps no state here.
#ifndef KQ_INDS_CORE_STORAGE_H
#define KQ_INDS_CORE_STORAGE_H

#include <cstddef>
#include <cstdint>

namespace kq {

// The most doubles one request may ask for: 2^28 - 1, that is 2^31 - 8
// bytes, the largest block a 32-bit process can address as one array (its
// ptrdiff_t). A larger request is refused on every platform without being
// made, so whether it fails does not depend on the address space, the C
// runtime or the system's overcommit policy; and no request that a 32-bit
// build could ever serve is refused.
inline constexpr std::int64_t max_request_doubles = (std::int64_t{1} << 28) - 1;

// Returns `count` doubles, all +0.0, or nullptr when they cannot be had.
// `count` is 1 to max_request_doubles.
double* request_zeroed_doubles(std::size_t count);

// Gives back what request_zeroed_doubles returned.
void release_doubles(double* data);

}  // namespace kq

#endif
