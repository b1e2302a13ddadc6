/*
 * Polls a per-thread pointer to a flag whose storage belongs to the caller.
 */
#include "core/interruption.h"

namespace kq {

namespace {

thread_local const std::atomic<bool>* watched = nullptr;

}  // namespace

void watch_for_interruption(const std::atomic<bool>* flag) noexcept { watched = flag; }

bool interruption_requested() noexcept
{
    const std::atomic<bool>* flag = watched;
    // Relaxed suffices for a bare stop signal; it makes no other data visible.
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace kq
