// Generated from src/indicators/table.toml by tools/gen; do not edit.
#include "api/indicator_table.h"

#include <limits>

#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/dynamic_cycle_cmo/dynamic_cycle_cmo.h"
#include "indicators/mobility/mobility.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "indicators/redundant_haar/redundant_haar.h"

namespace kq::api {

namespace {

constexpr double unbounded = std::numeric_limits<double>::quiet_NaN();

// kq_cmo
constexpr Input kq_cmo_inputs[] = {{"series", Element::real, "close", 0}};
constexpr Parameter kq_cmo_parameters[] = {{"period", 14, 1, std::nullopt, "size - 1", "one-bar moves in the window"}};
Status kq_cmo_compute(const Arguments& a, double* out) { return cmo(a.reals[0], a.size, a.parameters[0], out); }
Status kq_cmo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return cmo(a.reals[0], a.size, a.parameters[0], out, kernel);
}

// kq_dCycleCmo
constexpr Input kq_dCycleCmo_inputs[] = {{"series", Element::real, "close", 0}, {"cycles", Element::integer, "", 20}};
Status kq_dCycleCmo_compute(const Arguments& a, double* out)
{
    return dynamic_cycle_cmo(a.reals[0], a.integers, a.size, out);
}

// kq_demark
constexpr Input kq_demark_inputs[] = {{"high", Element::real, "high", 0}, {"low", Element::real, "low", 0}};
constexpr Parameter kq_demark_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "one-bar moves in the window"}};
Status kq_demark_compute(const Arguments& a, double* out)
{
    return demark(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_demark_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return demark(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

// kq_mo
constexpr Input kq_mo_inputs[] = {
    {"high", Element::real, "high", 0}, {"low", Element::real, "low", 0}, {"close", Element::real, "close", 0}};
constexpr Parameter kq_mo_parameters[] = {{"period", 10, 5, std::nullopt, "", "bars in the window"},
                                          {"resolution", 20, 3, std::nullopt, "", "price bins"}};
Status kq_mo_compute(const Arguments& a, double* out)
{
    return mobility_oscillator(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], a.parameters[1], out);
}
Status kq_mo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return mobility_oscillator(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], a.parameters[1], out,
                               kernel);
}

// kq_reactivity
constexpr Input kq_reactivity_inputs[] = {
    {"high", Element::real, "high", 0}, {"low", Element::real, "low", 0}, {"third", Element::real, "volume", 0}};
constexpr Parameter kq_reactivity_parameters[] = {{"period", 14, 1, std::nullopt, "size - 1", "bars in the window"}};
Status kq_reactivity_compute(const Arguments& a, double* out)
{
    return reactivity(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], out);
}
Status kq_reactivity_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return reactivity(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], out, kernel);
}

// kq_redunhaar
constexpr Input kq_redunhaar_inputs[] = {{"series", Element::real, "close", 0}};
constexpr Parameter kq_redunhaar_parameters[] = {
    {"scale", 4, 0, std::nullopt, "levels",
     "0 to levels-1: the detail of that pass; levels: the smooth left after the last pass"},
    {"levels", 4, 1, 16, "", "averaging passes, with lags 1, 2, 4, ..."}};
Status kq_redunhaar_compute(const Arguments& a, double* out)
{
    return redunhaar(a.reals[0], a.size, a.parameters[0], a.parameters[1], out);
}

// kq_rwihi
constexpr Input kq_rwihi_inputs[] = {{"high", Element::real, "high", 0}, {"low", Element::real, "low", 0}};
constexpr Parameter kq_rwihi_parameters[] = {{"period", 14, 1, std::nullopt, "size - 1", "bars in the window"}};
Status kq_rwihi_compute(const Arguments& a, double* out)
{
    return rwihi(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_rwihi_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return rwihi(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

// kq_rwilo
constexpr Input kq_rwilo_inputs[] = {{"high", Element::real, "high", 0}, {"low", Element::real, "low", 0}};
constexpr Parameter kq_rwilo_parameters[] = {{"period", 14, 1, std::nullopt, "size - 1", "bars in the window"}};
Status kq_rwilo_compute(const Arguments& a, double* out)
{
    return rwilo(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_rwilo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return rwilo(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

const Indicator table[] = {
    {1, "kq_cmo", "cmo", "CMO", "Chande momentum oscillator of one series, from -100 to 100",
     "docs/indicators/kq_cmo.md", kq_cmo_inputs, kq_cmo_parameters, true, true, -100.0, 100.0, kq_cmo_compute,
     kq_cmo_compute_with},
    {2,
     "kq_dCycleCmo",
     "dcyclecmo",
     "DCYCLE_CMO",
     "CMO whose window at each bar is half that bar's cycle length, from -100 to 100",
     "docs/indicators/kq_dCycleCmo.md",
     kq_dCycleCmo_inputs,
     {},
     false,
     true,
     -100.0,
     100.0,
     kq_dCycleCmo_compute,
     nullptr},
    {3, "kq_demark", "demark", "TDREI", "DeMark oscillator of highs and lows, from 0 to 100",
     "docs/indicators/kq_demark.md", kq_demark_inputs, kq_demark_parameters, true, true, 0.0, 100.0, kq_demark_compute,
     kq_demark_compute_with},
    {4, "kq_mo", "mo", "Mobility Oscillator",
     "Mobility Oscillator: the close against the peak of the window's price distribution, from -100 to 100",
     "docs/indicators/kq_mo.md", kq_mo_inputs, kq_mo_parameters, true, true, -100.0, 100.0, kq_mo_compute,
     kq_mo_compute_with},
    {5, "kq_reactivity", "reactivity", "REACTIVITY",
     "reactivity: the midpoint's change over the window, weighted by the bar's share of the window's range, "
     "against the third series relative to its window mean",
     "docs/indicators/kq_reactivity.md", kq_reactivity_inputs, kq_reactivity_parameters, true, true, unbounded,
     unbounded, kq_reactivity_compute, kq_reactivity_compute_with},
    {6, "kq_redunhaar", "redunhaar", "REDUNHAAR",
     "one scale of a causal redundant Haar decomposition: a pass's detail or the last smooth; no warm-up",
     "docs/indicators/kq_redunhaar.md", kq_redunhaar_inputs, kq_redunhaar_parameters, false, false, unbounded,
     unbounded, kq_redunhaar_compute, nullptr},
    {7, "kq_rwihi", "rwihi", "RWIHI", "random walk index of the highs", "docs/indicators/kq_rwihi.md", kq_rwihi_inputs,
     kq_rwihi_parameters, true, true, unbounded, unbounded, kq_rwihi_compute, kq_rwihi_compute_with},
    {8, "kq_rwilo", "rwilo", "RWILO", "random walk index of the lows", "docs/indicators/kq_rwilo.md", kq_rwilo_inputs,
     kq_rwilo_parameters, true, true, unbounded, unbounded, kq_rwilo_compute, kq_rwilo_compute_with},
};

}  // namespace

std::span<const Indicator> indicators() { return table; }

const Indicator* find_indicator(std::string_view export_name_or_command)
{
    for (const Indicator& indicator : table)
        if (indicator.export_name == export_name_or_command || indicator.command == export_name_or_command)
            return &indicator;
    return nullptr;
}

}  // namespace kq::api
