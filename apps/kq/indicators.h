// What kq knows of each export: the series it takes and from which columns,
// its integer parameters with their defaults, and how to call it once its
// symbol is found. The export table decides which of them this build offers.
#ifndef KQ_TOOLS_KQ_INDICATORS_H
#define KQ_TOOLS_KQ_INDICATORS_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq::host {

// What the platform's lookup gives, before the call casts it to the export's
// own type (void (*)() converts to and from every function pointer type).
using Symbol = void (*)();

// The input series an export takes, each from the column of that name:
// `series` and `third` are chosen on the command line, the others are fixed.
enum class Input { series, high, low, close, third };

struct Parameter {
    std::string_view name;  // also the option: --period
    int default_value;
    std::string_view help;
};

// One call's arguments, in the export's order. Each call gets copies of the
// columns it reads.
struct Arguments {
    std::vector<std::vector<double>> series;  // as Indicator::inputs lists them
    std::vector<int> cycles;                  // kq_dCycleCmo only
    int size = 0;
    std::vector<int> parameters;  // as Indicator::parameters lists them
};

struct Indicator {
    std::string_view command;  // kq <command> FILE
    std::string_view summary;
    std::vector<Input> inputs;
    bool takes_cycles;  // per-bar ints, from --cycle or --cycles-column
    std::vector<Parameter> parameters;
    // Only an export that can legitimately return all +0.0 needs the log
    // file to tell its failures apart; for the others all +0.0 is a failure.
    bool zeros_can_be_a_result;
    void (*invoke)(Symbol symbol, Arguments& arguments, double* out);
};

// The default for kq_dCycleCmo's constant cycle: a window of 10 moves, so that it
// differs from kq_cmo's 14 in `kq all` (with equal windows the two agree but on NaN moves).
inline constexpr int kDefaultCycle = 20;
inline constexpr std::string_view kDefaultColumn = "close";
inline constexpr std::string_view kDefaultThirdColumn = "volume";

struct Export {
    int ordinal;
    std::string_view name;
    const Indicator* indicator;
    const char* symbol;  // the exported symbol on this platform
};

// The exports of the export table this tool was built from, in table order.
std::span<const Export> exports();

}  // namespace kq::host

#endif
