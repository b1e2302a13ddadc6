// The one place where kq calls into the core, so that a test build can put
// a counting stand-in here and see how many calls run at once.
#ifndef KQ_APPS_KQ_CORE_CALL_H
#define KQ_APPS_KQ_CORE_CALL_H

#include "api/indicator_table.h"
#include "core/status.h"

namespace kq::host {

Status call_core(const api::Indicator& indicator, const api::Arguments& arguments, double* out);

}  // namespace kq::host

#endif
