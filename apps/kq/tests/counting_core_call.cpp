// kq's call into the core, counted: each call is held for a moment, so that
// calls that may overlap do, and the most that ran at once is written at
// exit to the file that KQ_CALLS_AT_ONCE names.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core_call.h"

namespace kq::host {

namespace {

std::atomic<int> running{0};
std::atomic<int> most{0};

struct Report {
    ~Report()
    {
        if (const char* path = std::getenv("KQ_CALLS_AT_ONCE")) std::ofstream(path) << most.load() << '\n';
    }
} report;

}  // namespace

Status call_core(const api::Indicator& indicator, const api::Arguments& arguments, double* out)
{
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Status status = indicator.compute(arguments, out);
    --running;
    return status;
}

}  // namespace kq::host
