// The few threading pieces kq needs. The Windows build's compiler (MinGW's
// win32 thread model) has no std::thread or std::mutex, so there they are
// made of the system's own primitives.
#ifndef KQ_TOOLS_KQ_THREADS_H
#define KQ_TOOLS_KQ_THREADS_H

#include <functional>

#if !defined(_WIN32)
#include <mutex>
#endif

namespace kq::host {

#if defined(_WIN32)
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    void* state_ = nullptr;  // an SRWLOCK, which is one pointer, zero when free
};
#else
using Mutex = std::mutex;
#endif

// Lets other threads run before this one goes on.
void yield_thread();

// Logical processors this process may run on; at least 1.
unsigned processor_count();

// Runs `work` on up to `workers` threads at once (the calling one among them)
// and returns when every one has returned. `work` takes its tasks from a
// shared queue until none is left, so fewer threads, should the system give
// no more, still finish them. It must not throw.
void run_on_threads(unsigned workers, const std::function<void()>& work);

}  // namespace kq::host

#endif
