#include "scripted_storage.h"

#include <cstdint>
#include <cstdlib>

#include "storage.h"

namespace {

thread_local int requests_made = 0;
thread_local int failing_request = 0;               // absolute request number; 0 for none
thread_local std::size_t request_limit = SIZE_MAX;  // in doubles

}  // namespace

namespace kq {

double* request_zeroed_doubles(std::size_t count)
{
    ++requests_made;
    if (requests_made == failing_request || count > request_limit) return nullptr;
    return static_cast<double*>(std::calloc(count, sizeof(double)));
}

void release_doubles(double* data) { std::free(data); }

}  // namespace kq

namespace kq::test {

FailingRequest::FailingRequest(int n) { failing_request = requests_made + n; }

FailingRequest::~FailingRequest() { failing_request = 0; }

StorageLimit::StorageLimit(std::size_t max_doubles) { request_limit = max_doubles; }

StorageLimit::~StorageLimit() { request_limit = SIZE_MAX; }

int storage_requests_made() { return requests_made; }

}  // namespace kq::test
