// A way for a face to stop a long call of its own thread early (Python's
// Ctrl-C): it points the thread's flag at an atomic it sets from elsewhere,
// and the loops that run over many bars ask now and then and return once it
// is set. A call stopped so has written only part of `out`, whatever status it
// returns; the face that set the flag knows, and discards the call. The
// exports never set a flag, so their calls always run to the end, and asking
// changes no value.
#ifndef KQ_INDS_CORE_INTERRUPTION_H
#define KQ_INDS_CORE_INTERRUPTION_H

#include <atomic>

namespace kq {

// The calling thread's flag until the next call of this, or none (nullptr).
void watch_for_interruption(const std::atomic<bool>* flag) noexcept;

// Whether the calling thread's flag is set. A function call and a load: for
// places that run many bars between two asks.
bool interruption_requested() noexcept;

}  // namespace kq

#endif
