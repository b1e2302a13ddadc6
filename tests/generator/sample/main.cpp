// Calls the sample indicator through the generated C++ table and through its
// generated export, as a face and as the host would.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "api/indicator_table.h"
#include "kq_inds.h"

namespace {

int failures = 0;

// Counts a failure and carries on, so one run reports every failed check; main turns the count
// into the exit code.
void expect(bool condition, const char* what)
{
    if (condition) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

// Binary mode keeps line endings as written for the exact comparison in main. A file that cannot
// be opened gives an empty string.
std::string log_file()
{
    std::ifstream file("kq_inds.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main()
{
    namespace api = kq::api;
    const api::Indicator* copy = api::find_indicator("copy");
    expect(copy != nullptr && copy == api::find_indicator("kq_copy"), "found by command and by export name");
    // The checks below dereference copy, so this failure ends the run at once.
    if (copy == nullptr) return 1;
    expect(copy == &api::indicators().back(), "the new row comes last");
    expect(api::find_indicator("kq_cmo") != nullptr, "the other rows are still there");
    expect(copy->inputs.size() == 1 && copy->inputs[0].column == "close" && copy->parameters.empty(),
           "inputs and parameters as in the row");
    expect(!copy->has_kernels && copy->compute_with == nullptr && !copy->has_warmup(), "no kernels, no warm-up");

    // The -0.0 needs memcmp: == would accept 0.0 in its place.
    double series[] = {1.5, -0.0, 3.25};
    double out[3] = {};
    api::Arguments arguments;
    arguments.reals[0] = series;
    arguments.size = 3;
    expect(static_cast<bool>(copy->compute(arguments, out)), "the table's call succeeds");
    expect(std::memcmp(series, out, sizeof out) == 0, "the table's call copies every bit");

    arguments.size = 0;
    const kq::Status refusal = copy->compute(arguments, out);
    // A Status is true on success, so !refusal means the call was refused.
    expect(!refusal && std::strcmp(refusal.message(), "COPY::Passed in Array Size is too small") == 0,
           "the table's call returns the refusal");

    // No input is 7.0, so a match can only come from values the export wrote.
    double exported[3] = {7.0, 7.0, 7.0};
    kq_copy(series, 3, exported);
    expect(std::memcmp(series, exported, sizeof exported) == 0, "the export copies every bit");
    kq_copy(series, -1, exported);
    // The whole file is compared, so the successful export call and the table's refusal must have
    // logged nothing.
    expect(log_file() == "COPY::Passed in Array Size is too small\n", "the export's refusal is logged");

    std::printf("%s\n", failures == 0 ? "sample indicator: table and export work" : "sample indicator: failed");
    return failures == 0 ? 0 : 1;
}
