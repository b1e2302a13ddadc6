#include "core/storage.h"

#include <cstdlib>

namespace kq {

// calloc hands out zeroed pages lazily, so a huge request that a later check
// rejects never touches gigabytes of memory.
double* request_zeroed_doubles(std::size_t count) { return static_cast<double*>(std::calloc(count, sizeof(double))); }

void release_doubles(double* data) { std::free(data); }

}  // namespace kq
