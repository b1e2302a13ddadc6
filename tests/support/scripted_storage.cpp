#include "scripted_storage.h"

#include <cstdint>
#include <cstdlib>

#include "core/storage.h"

namespace {

thread_local int requests_made = 0;
thread_local int failing_request = 0;               // absolute request number; 0 for none
thread_local std::size_t request_limit = SIZE_MAX;  // in doubles
thread_local int held_blocks = 0;
thread_local int peak_held_blocks = 0;

}  // namespace

namespace kq {

double* request_zeroed_doubles(std::size_t count)
{
    ++requests_made;
    if (requests_made == failing_request || count > request_limit) return nullptr;
    double* data = static_cast<double*>(std::calloc(count, sizeof(double)));
    if (data != nullptr && ++held_blocks > peak_held_blocks) peak_held_blocks = held_blocks;
    return data;
}

void release_doubles(double* data)
{
    if (data != nullptr) --held_blocks;
    std::free(data);
}

}  // namespace kq

namespace kq::test {

FailingRequest::FailingRequest(int n) { failing_request = requests_made + n; }

FailingRequest::~FailingRequest() { failing_request = 0; }

StorageLimit::StorageLimit(std::size_t max_doubles) { request_limit = max_doubles; }

StorageLimit::~StorageLimit() { request_limit = SIZE_MAX; }

int storage_requests_made() { return requests_made; }

StorageWatch::StorageWatch() : blocks_at_start_(held_blocks) { peak_held_blocks = held_blocks; }

int StorageWatch::peak_blocks_held() const { return peak_held_blocks - blocks_at_start_; }

}  // namespace kq::test
