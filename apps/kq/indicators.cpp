/*
 * Describes each exported indicator for the command line and knows how to call it through an
 * untyped symbol. Each description pairs its texts, inputs and parameters with a call that casts
 * the symbol to the export's signature and unpacks Arguments. The order of the inputs and
 * parameters listed is the order in which the call indexes a.series and a.parameters, so the two
 * must change together. exports() joins these descriptions to the rows of export_table.inc.
 */
#include "indicators.h"

namespace kq::host {

namespace {

// The compiler cannot check this cast. The chosen type must match the export's real signature, or
// the call has undefined behaviour.
template <class Function> Function as(Symbol symbol) { return reinterpret_cast<Function>(symbol); }

// The exports' own types; the pointers are const, the data is not.
using SeriesPeriod = void (*)(double* const, int, int, double* const);
using SeriesCycles = void (*)(double* const, int* const, int, double* const);
using HighLowPeriod = void (*)(double* const, double* const, int, int, double* const);
using HighLowClosePeriodResolution = void (*)(double* const, double* const, double* const, int, int, int,
                                              double* const);
using HighLowThirdPeriod = void (*)(double* const, double* const, double* const, int, int, double* const);
using SeriesScaleLevels = void (*)(double* const, int, int, int, double* const);

// Shared by the three descriptions whose inputs are high, then low, with a period as their only
// parameter.
void call_high_low_period(Symbol symbol, Arguments& a, double* out)
{
    as<HighLowPeriod>(symbol)(a.series[0].data(), a.series[1].data(), a.size, a.parameters[0], out);
}

}  // namespace

// Named after the exports, so that a row of the export table without a
// description here does not compile.
namespace described {

// The range in a parameter's text is only wording here; the call passes the number on as it
// stands.
const Indicator kq_cmo{
    "cmo",
    "Chande momentum oscillator of one series, from -100 to 100",
    {Input::series},
    false,
    {{"period", 14, "one-bar moves in the window: 1 to rows-1"}},
    false,
    [](Symbol symbol, Arguments& a, double* out) {
        as<SeriesPeriod>(symbol)(a.series[0].data(), a.size, a.parameters[0], out);
    },
};

// The only description whose call reads a.cycles, one int per bar, and the only one with its first
// flag set. The cycles take the place of a period, so the parameter list is empty.
const Indicator kq_dCycleCmo{
    "dcyclecmo",
    "CMO whose window at each bar is half that bar's cycle length, from -100 to 100",
    {Input::series},
    true,
    {},
    false,
    [](Symbol symbol, Arguments& a, double* out) {
        as<SeriesCycles>(symbol)(a.series[0].data(), a.cycles.data(), a.size, out);
    },
};

const Indicator kq_demark{
    "demark",
    "DeMark oscillator of highs and lows, from 0 to 100",
    {Input::high, Input::low},
    false,
    {{"period", 14, "one-bar moves in the window: 1 to rows-1"}},
    false,
    call_high_low_period,
};

const Indicator kq_mo{
    "mo",
    "Mobility Oscillator: the close against the peak of the window's price distribution, from -100 to 100",
    {Input::high, Input::low, Input::close},
    false,
    {{"period", 10, "bars in the window: at least 5"}, {"resolution", 20, "price bins: at least 3"}},
    false,
    [](Symbol symbol, Arguments& a, double* out) {
        // This signature takes one int more than HighLowThirdPeriod: size, period, then
        // resolution, in the order listed above.
        as<HighLowClosePeriodResolution>(symbol)(a.series[0].data(), a.series[1].data(), a.series[2].data(), a.size,
                                                 a.parameters[0], a.parameters[1], out);
    },
};

const Indicator kq_reactivity{
    "reactivity",
    "reactivity: the midpoint's change over the window, weighted by the bar's share of the window's range, "
    "against the third series relative to its window mean",
    {Input::high, Input::low, Input::third},
    false,
    {{"period", 14, "bars in the window: 1 to rows-1"}},
    false,
    [](Symbol symbol, Arguments& a, double* out) {
        // The third input travels in series[2], the place the close has in kq_mo.
        as<HighLowThirdPeriod>(symbol)(a.series[0].data(), a.series[1].data(), a.series[2].data(), a.size,
                                       a.parameters[0], out);
    },
};

// With levels 4 the passes use lags 1, 2, 4 and 8; scales 0 to 3 pick their details and scale 4
// the remaining smooth, which is what the defaults give. The upper end of scale moves with levels:
// setting levels to 3 alone leaves scale at 4, outside its stated range.
const Indicator kq_redunhaar{
    "redunhaar",
    "one scale of a causal redundant Haar decomposition: a pass's detail or the last smooth; no warm-up",
    {Input::series},
    false,
    {{"scale", 4, "0 to levels-1: the detail of that pass; levels: the smooth left after the last pass"},
     {"levels", 4, "averaging passes, with lags 1, 2, 4, ...: 1 to 16"}},
    true,
    [](Symbol symbol, Arguments& a, double* out) {
        as<SeriesScaleLevels>(symbol)(a.series[0].data(), a.size, a.parameters[0], a.parameters[1], out);
    },
};

const Indicator kq_rwihi{
    "rwihi",
    "random walk index of the highs",
    {Input::high, Input::low},
    false,
    {{"period", 14, "bars in the window: 1 to rows-1"}},
    false,
    call_high_low_period,
};

const Indicator kq_rwilo{
    "rwilo",
    "random walk index of the lows",
    {Input::high, Input::low},
    false,
    {{"period", 14, "bars in the window: 1 to rows-1"}},
    false,
    call_high_low_period,
};

}  // namespace described

std::span<const Export> exports()
{
    // The host finds the Microsoft names in the Windows DLL, whichever
    // compiler built it; everywhere else the library exports Itanium names.
#if defined(_WIN32)
#define KQ_EXPORT(ordinal, name, itanium, microsoft) {ordinal, #name, &described::name, microsoft},
#else
// Each row of the included file becomes one braced element, and the trailing comma lets the rows
// follow one another. The name serves twice, as text and as the identifier of its description.
#define KQ_EXPORT(ordinal, name, itanium, microsoft) {ordinal, #name, &described::name, itanium},
#endif
    // Static, because the returned span only points at the array and must stay valid after the
    // call. The rows hold the addresses of the descriptions, not copies.
    static const Export table[] = {
#include "export_table.inc"
    };
#undef KQ_EXPORT
    return table;
}

}  // namespace kq::host
