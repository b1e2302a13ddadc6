// All exports at once from many threads: every result must equal the same
// call made alone. (The log file is shared without a lock by design, so only
// results are compared across threads.)
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "export_call.h"
#include "kq_inds.h"

namespace kq::test {
namespace {

// The vectors run in step, one entry per bar. Jobs keep pointers into them, so a Bars must stay in
// place while its jobs can run.
struct Bars {
    std::vector<double> high, low, close, volume;
    std::vector<int> cycles;
};

// Deterministic, bar-shaped data; `seed` makes each thread's input its own.
Bars make_bars(int n, unsigned seed)
{
    Bars bars;
    double price = 50.0 + seed;
    // Unsigned arithmetic wraps by definition, so a seed gives the same series on every run.
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits of a 32-bit state over 2^24 give a value from 0 up to, but not
        // including, 1.
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < n; ++i) {
        price += (next() - 0.5) * 2.0;
        // The spread is at least 0.25, which keeps each high above its low, and the close falls
        // between them.
        const double spread = 0.25 + next();
        bars.low.push_back(price);
        bars.high.push_back(price + spread);
        bars.close.push_back(price + spread * next());
        bars.volume.push_back(1e6 + 1e5 * next());
        // The product stays below 30 and is truncated, so cycles run from 4 to 33.
        bars.cycles.push_back(4 + static_cast<int>(next() * 30));
    }
    return bars;
}

using Job = std::function<std::vector<double>()>;

// The variant shifts the parameters as well as the data: variant 8 gives period 10 + 8 % 7 = 11.
std::vector<Job> jobs_for(const Bars& bars, int variant)
{
    const int n = static_cast<int>(bars.close.size());
    // Each run of a job makes its own output vector, so threads share no result buffer.
    auto run = [n](auto&& call) {
        return [n, call] {
            std::vector<double> out(static_cast<std::size_t>(n));
            call(out.data());
            return out;
        };
    };
    Bars* b = const_cast<Bars*>(&bars);  // the exports take non-const pointers and only read
    const int period = 10 + variant % 7;
    return {
        run([=](double* out) { kq_cmo(b->close.data(), n, period, out); }),
        run([=](double* out) { kq_dCycleCmo(b->close.data(), b->cycles.data(), n, out); }),
        run([=](double* out) { kq_demark(b->high.data(), b->low.data(), n, period, out); }),
        run([=](double* out) {
            kq_mo(b->high.data(), b->low.data(), b->close.data(), n, period, 10 + variant % 5, out);
        }),
        run([=](double* out) { kq_reactivity(b->high.data(), b->low.data(), b->volume.data(), n, period, out); }),
        run([=](double* out) { kq_redunhaar(b->close.data(), n, variant % 5, 4, out); }),
        run([=](double* out) { kq_rwihi(b->high.data(), b->low.data(), n, period, out); }),
        run([=](double* out) { kq_rwilo(b->high.data(), b->low.data(), n, period, out); }),
    };
}

using Concurrency = ExportTest;

TEST_F(Concurrency, ThreadsGetTheResultsOfSingleCalls)
{
    constexpr int kThreads = 16;
    constexpr int kRounds = 3;
    std::vector<Bars> inputs;
    // All inputs are in place before any job is made, since a growing vector would move the Bars
    // the jobs point to.
    for (int t = 0; t < kThreads; ++t) inputs.push_back(make_bars(600, static_cast<unsigned>(t)));

    std::vector<std::vector<Job>> jobs;
    std::vector<std::vector<std::vector<double>>> expected;
    for (int t = 0; t < kThreads; ++t) {
        jobs.push_back(jobs_for(inputs[static_cast<std::size_t>(t)], t));
        std::vector<std::vector<double>> results;
        // The expected results are computed here on one thread, before any other starts.
        for (const Job& job : jobs.back()) results.push_back(job());
        expected.push_back(std::move(results));
    }

    // Sized up front so that the outer vector never reallocates while threads fill their own
    // elements.
    std::vector<std::vector<std::vector<double>>> actual(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the join.
        threads.emplace_back([&, t] {
            const auto& mine = jobs[static_cast<std::size_t>(t)];
            auto& results = actual[static_cast<std::size_t>(t)];
            results.resize(mine.size());
            // Each thread walks the exports in its own order, several times over.
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t k = 0; k < mine.size(); ++k) {
                    // Thread t starts at job t modulo 8 and wraps round, so thread 10 begins with
                    // the third export and different exports overlap.
                    const std::size_t j = (k + static_cast<std::size_t>(t)) % mine.size();
                    results[j] = mine[j]();
                }
        });
    }
    // Joining makes the threads' writes visible to the comparison, and destroying a thread still
    // joinable would end the program.
    for (std::thread& thread : threads) thread.join();

    for (std::size_t t = 0; t < kThreads; ++t)
        for (std::size_t j = 0; j < expected[t].size(); ++j)
            EXPECT_TRUE(same_doubles(actual[t][j], expected[t][j])) << "thread " << t << ", export " << j + 1;
}

}  // namespace
}  // namespace kq::test
