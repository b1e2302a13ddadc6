// An indicator's checks, run in its fixed order: the first that fails is the
// call's refusal.
//
// A check may be a deferred container's storage flag (storage_of). Those are
// settled in two rounds, so that a call that is refused commits no memory:
// first every check in order, a container failing there only when no
// request could serve its size; then, in creation order, the requests of
// the containers the call uses, the first that cannot be had being the
// refusal. A size refused outright thus decides the message on every
// platform alike, whatever an earlier container would have got.
#ifndef KQ_INDS_CORE_CHECKS_H
#define KQ_INDS_CORE_CHECKS_H

#include <initializer_list>

#include "core/status.h"

namespace kq {

// A container's storage, as one of a call's checks.
struct StorageFlag {
    bool refused;                 // no request could serve its size
    bool (*obtain)(void* owner);  // its request; nullptr when the call never uses it
    void* owner;
};

// `used` false: the call's path never touches the container (a faster
// kernel, a series too short for one window), so nothing is requested for
// it and only its size can refuse the call.
template <class Container> StorageFlag storage_of(Container& container, bool used = true) noexcept
{
    const auto obtain = [](void* owner) { return static_cast<Container*>(owner)->obtain(); };
    return {container.alloc_failed != 0, used ? +obtain : nullptr, &container};
}

struct Check {
    Check(bool failed_, const char* message_) noexcept : failed(failed_), message(message_) {}
    Check(const StorageFlag& storage_, const char* message_) noexcept
        : failed(storage_.refused), message(message_), storage(storage_)
    {
    }

    bool failed;
    const char* message;
    StorageFlag storage{false, nullptr, nullptr};
};

inline Status first_refusal(std::initializer_list<Check> checks) noexcept
{
    for (const Check& check : checks)
        if (check.failed) return Status::refusal(check.message);
    for (const Check& check : checks)
        if (check.storage.obtain != nullptr && !check.storage.obtain(check.storage.owner))
            return Status::refusal(check.message);
    return Status();
}

}  // namespace kq

#endif
