// kq over many files at once (--output-dir): each file computed on a thread
// of its own, its messages and a summary reported in the command line's order.
#ifndef KQ_APPS_KQ_BATCH_H
#define KQ_APPS_KQ_BATCH_H

#include <vector>

#include "error.h"
#include "request.h"
#include "run.h"

namespace kq::host {

// With settings.output_dir set: one CSV per input, under the input's file
// name. Throws Error(kBadInput) before any file is read for inputs that
// cannot be written apart; afterwards a bad file is reported and the others go on.
ExitStatus run_batch(const std::vector<Request>& requests, const Settings& settings);

}  // namespace kq::host

#endif
