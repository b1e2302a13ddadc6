/*
 * Passes the call straight to the indicator's own compute function and hands back its status.
 */
#include "core_call.h"

namespace kq::host {

Status call_core(const api::Indicator& indicator, const api::Arguments& arguments, double* out)
{
    return indicator.compute(arguments, out);
}

}  // namespace kq::host
