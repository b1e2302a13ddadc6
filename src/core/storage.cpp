#include "core/storage.h"

#include <cstdlib>

namespace kq {

// calloc: a large block comes as fresh zero pages of the system, which are
// not written here, so only the pages a call goes on to use become resident.
double* request_zeroed_doubles(std::size_t count) { return static_cast<double*>(std::calloc(count, sizeof(double))); }

void release_doubles(double* data) { std::free(data); }

}  // namespace kq
