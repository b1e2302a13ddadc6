// Lets a test make one chosen storage request of the library fail. The test
// executables link this in place of the library's own allocator.
#ifndef KQ_INDS_TESTS_SCRIPTED_STORAGE_H
#define KQ_INDS_TESTS_SCRIPTED_STORAGE_H

#include <cstddef>

namespace kq::test {

// While it lives, request number `n` (1 for the first made after its
// creation) fails on this thread; requests are otherwise served normally.
class FailingRequest {
public:
    explicit FailingRequest(int n);
    ~FailingRequest();
    FailingRequest(const FailingRequest&) = delete;
    FailingRequest& operator=(const FailingRequest&) = delete;
};

// While it lives, every request for more than `max_doubles` doubles fails on
// this thread, as on a machine with that much memory: huge sizes then fail
// the same way everywhere, whatever the host's memory and overcommit policy.
class StorageLimit {
public:
    explicit StorageLimit(std::size_t max_doubles);
    ~StorageLimit();
    StorageLimit(const StorageLimit&) = delete;
    StorageLimit& operator=(const StorageLimit&) = delete;
};

// Storage requests made on this thread since the test binary started.
int storage_requests_made();

// While it lives, records the most storage blocks held at once on this
// thread, counted from the blocks held when it was created. Not nested.
class StorageWatch {
public:
    StorageWatch();
    int peak_blocks_held() const;
    StorageWatch(const StorageWatch&) = delete;
    StorageWatch& operator=(const StorageWatch&) = delete;

private:
    int blocks_at_start_;
};

}  // namespace kq::test

#endif
