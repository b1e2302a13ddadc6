/*
 * Supplies locking, yielding, a processor count and a thread fan-out, from Win32 calls on Windows
 * and the standard library elsewhere. In both forms run_on_threads counts the caller as a worker
 * and returns only once the threads it started have ended.
 */
#include "threads.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace kq::host {

#if defined(_WIN32)

static_assert(sizeof(SRWLOCK) == sizeof(void*));

// Not recursive: a thread that locks again while holding it deadlocks.
void Mutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)) != 0; }
void Mutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_)); }

void yield_thread() { SwitchToThread(); }

unsigned processor_count()
{
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

namespace {
DWORD WINAPI thread_main(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}
}  // namespace

void run_on_threads(unsigned workers, const std::function<void()>& work)
{
    std::vector<HANDLE> threads;
    // Threads share the caller's object, which the waits below keep alive; thread_main restores
    // the const.
    void* const argument = const_cast<std::function<void()>*>(&work);
    // Starts at 1 for the caller: 4 workers create 3 threads, 0 or 1 none.
    for (unsigned i = 1; i < workers; ++i) {
        const HANDLE thread = CreateThread(nullptr, 0, thread_main, argument, 0, nullptr);
        if (thread != nullptr) threads.push_back(thread);  // fewer threads still finish the work
    }
    work();
    for (const HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

#else

void yield_thread() { std::this_thread::yield(); }

unsigned processor_count()
{
    // Zero means the count is unknown.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

void run_on_threads(unsigned workers, const std::function<void()>& work)
{
    // Each jthread joins when the vector is destroyed, after work() below returns.
    std::vector<std::jthread> threads;
    for (unsigned i = 1; i < workers; ++i) {
        try {
            // Copies `work` into each thread, so captured values are per thread; shared state must
            // be captured by reference or pointer.
            threads.emplace_back(work);
        }
        catch (const std::system_error&) {
            break;  // fewer threads still finish the work
        }
    }
    work();
}

#endif

}  // namespace kq::host
