// Debian builds its Google Benchmark library without NDEBUG, so every run
// warns "Library was built as DEBUG". That is the benchmark library's own
// build: the header of each run says which build of kq_inds it measures.
#include <benchmark/benchmark.h>

namespace {

const bool noted = [] {
    benchmark::AddCustomContext(
        "kq_inds build",
        KQ_INDS_BUILD_TYPE " (any \"Library was built as DEBUG\" warning below is about the Google Benchmark library, "
                           "not kq_inds)");
    return true;
}();

}  // namespace
