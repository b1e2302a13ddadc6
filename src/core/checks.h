// An indicator's checks, run in its fixed order: the first that fails is the
// call's refusal.
#ifndef KQ_INDS_CORE_CHECKS_H
#define KQ_INDS_CORE_CHECKS_H

#include <initializer_list>

#include "core/status.h"

namespace kq {

struct Check {
    bool failed;
    const char* message;
};

inline Status first_refusal(std::initializer_list<Check> checks) noexcept
{
    for (const Check& check : checks)
        if (check.failed) return Status::refusal(check.message);
    return Status();
}

}  // namespace kq

#endif
