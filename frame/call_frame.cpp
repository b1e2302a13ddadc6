/*
 * Zeroes the output before writing the log, and stops at the first failed check, so a refused call
 * reports one reason.
 */
#include "call_frame.h"

#include "error_log.h"

namespace kq {

void fail(double* out, int size, const char* message)
{
    fill_zero(out, size);
    log_error(message);
}

bool rejected(double* out, int size, std::initializer_list<Check> checks)
{
    for (const Check& check : checks) {
        if (check.failed) {
            fail(out, size, check.message);
            return true;
        }
    }
    return false;
}

}  // namespace kq
