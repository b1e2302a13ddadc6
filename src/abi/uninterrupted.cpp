// The exports never watch for interruption, so the library answers without
// the thread-local flag the faces' copy of the core keeps: on MinGW a
// thread-local costs every load of the DLL a handle that unloading never
// gives back.
#include "core/interruption.h"

namespace kq {

bool interruption_requested() noexcept { return false; }

}  // namespace kq
