// What the host programs call each export with. They find the exports at run
// time by their symbols, as the real host does, so the calls are written here
// for all eight signatures and each one is used as soon as its export is in
// the export table.
#ifndef KQ_INDS_TESTS_WINDOWS_EXPORT_CALLS_H
#define KQ_INDS_TESTS_WINDOWS_EXPORT_CALLS_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::host {

// An export's address, to be cast back to its own signature.
using Entry = void (*)();

// One row of src/abi/export_table.txt.
struct ExportRow {
    int ordinal;
    const char* name;
    const char* itanium;
    const char* microsoft;
};

// Every row of the export table, in ordinal order.
const std::vector<ExportRow>& export_rows();

struct Call {
    std::string label;  // the arguments, e.g. "close, period 14"
    int size;
    // Through the misaligning thunk unless `misalignment` is aligned_call.
    std::function<void(Entry, int misalignment, double* out)> invoke;
};

struct ExportCalls {
    // The shared vectors: the Linux and Windows builds must agree on every
    // bit of their outputs and on their log lines.
    std::vector<Call> vectors;
    // A call that must fail with `message` as its log line.
    Call failing;
    std::string message;
};

// The calls written for the export `name`, or nullptr.
const ExportCalls* calls_for(std::string_view name);

struct Outcome {
    std::vector<double> out;          // the call's `size` slots
    std::optional<std::string> log;   // the whole log file, line end included, if the call wrote one
    std::vector<std::string> faults;  // slots left unwritten, guard slots written
};

// A plain call, as the compiler makes it.
inline constexpr int aligned_call = -1;

// Runs one call in the current directory, after removing any old log file:
// a plain call, or one with the stack pointer `misalignment` bytes above a
// 16-byte boundary (32-bit x86 only, see misaligned_call.h).
Outcome run(const Call& call, Entry entry, int misalignment = aligned_call);

// The 16 hex digits of a double's bits.
std::string hex(double value);

}  // namespace kq::host

#endif
