// The host's side of every call: the export against what the core returned.
// The only part of the fuzzer that knows of the log file.
#ifndef KQ_INDS_FUZZ_ABI_CHECK_H
#define KQ_INDS_FUZZ_ABI_CHECK_H

#include "call_buffers.h"
#include "fuzz_input.h"

namespace kq::fuzz {

// Moves the process into a directory of its own, for the log file, and
// checks that the table and the export list name the same indicators.
void abi_check_init();

// Calls the indicator's export with the same arguments: a refusal must zero
// all `size` slots and leave exactly the core's message and a line break in
// the log; a success must leave the core's output and the log untouched.
void check_export(const Call& call, const Inputs& inputs, const Outcome& core);

}  // namespace kq::fuzz

#endif
