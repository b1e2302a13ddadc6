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

constexpr Input kq_cmo_inputs[] = {
    {"series", Element::real, "close", 0, ""},
};

constexpr Parameter kq_cmo_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "one-bar moves in the window"},
};

Status kq_cmo_compute(const Arguments& a, double* out) { return kq::cmo(a.reals[0], a.size, a.parameters[0], out); }
Status kq_cmo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::cmo(a.reals[0], a.size, a.parameters[0], out, kernel);
}

// kq_dCycleCmo

constexpr Input kq_dCycleCmo_inputs[] = {
    {"series", Element::real, "close", 0, ""},
    {"cycles", Element::integer, "", 20, "cycle"},
};

Status kq_dCycleCmo_compute(const Arguments& a, double* out)
{
    return kq::dynamic_cycle_cmo(a.reals[0], a.integers, a.size, out);
}

// kq_demark

constexpr Input kq_demark_inputs[] = {
    {"high", Element::real, "high", 0, ""},
    {"low", Element::real, "low", 0, ""},
};

constexpr Parameter kq_demark_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "one-bar moves in the window"},
};

Status kq_demark_compute(const Arguments& a, double* out)
{
    return kq::demark(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_demark_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::demark(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

// kq_mo

constexpr Input kq_mo_inputs[] = {
    {"high", Element::real, "high", 0, ""},
    {"low", Element::real, "low", 0, ""},
    {"close", Element::real, "close", 0, ""},
};

constexpr Parameter kq_mo_parameters[] = {
    {"period", 10, 5, std::nullopt, "", "bars in the window"},
    {"resolution", 20, 3, std::nullopt, "", "price bins"},
};

Status kq_mo_compute(const Arguments& a, double* out)
{
    return kq::mobility_oscillator(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], a.parameters[1], out);
}
Status kq_mo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::mobility_oscillator(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], a.parameters[1], out,
                                   kernel);
}

// kq_reactivity

constexpr Input kq_reactivity_inputs[] = {
    {"high", Element::real, "high", 0, ""},
    {"low", Element::real, "low", 0, ""},
    {"third", Element::real, "volume", 0, ""},
};

constexpr Parameter kq_reactivity_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "bars in the window"},
};

Status kq_reactivity_compute(const Arguments& a, double* out)
{
    return kq::reactivity(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], out);
}
Status kq_reactivity_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::reactivity(a.reals[0], a.reals[1], a.reals[2], a.size, a.parameters[0], out, kernel);
}

// kq_redunhaar

constexpr Input kq_redunhaar_inputs[] = {
    {"series", Element::real, "close", 0, ""},
};

constexpr Parameter kq_redunhaar_parameters[] = {
    {"scale", 4, 0, std::nullopt, "levels",
     "the detail of that pass, or at levels the smooth left after the last pass"},
    {"levels", 4, 1, 16, "", "averaging passes, with lags 1, 2, 4, ..."},
};

Status kq_redunhaar_compute(const Arguments& a, double* out)
{
    return kq::redunhaar(a.reals[0], a.size, a.parameters[0], a.parameters[1], out);
}

// kq_rwihi

constexpr Input kq_rwihi_inputs[] = {
    {"high", Element::real, "high", 0, ""},
    {"low", Element::real, "low", 0, ""},
};

constexpr Parameter kq_rwihi_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "bars in the window"},
};

Status kq_rwihi_compute(const Arguments& a, double* out)
{
    return kq::rwihi(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_rwihi_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::rwihi(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

// kq_rwilo

constexpr Input kq_rwilo_inputs[] = {
    {"high", Element::real, "high", 0, ""},
    {"low", Element::real, "low", 0, ""},
};

constexpr Parameter kq_rwilo_parameters[] = {
    {"period", 14, 1, std::nullopt, "size - 1", "bars in the window"},
};

Status kq_rwilo_compute(const Arguments& a, double* out)
{
    return kq::rwilo(a.reals[0], a.reals[1], a.size, a.parameters[0], out);
}
Status kq_rwilo_compute_with(const Arguments& a, double* out, Kernel kernel)
{
    return kq::rwilo(a.reals[0], a.reals[1], a.size, a.parameters[0], out, kernel);
}

constexpr Indicator table[] = {
    {
        .ordinal = 1,
        .export_name = "kq_cmo",
        .command = "cmo",
        .tag = "CMO",
        .summary = "Chande momentum oscillator of one series, from -100 to 100",
        .page = "docs/indicators/kq_cmo.md",
        .inputs = kq_cmo_inputs,
        .parameters = kq_cmo_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, 0},
        .output_min = -100.0,
        .output_max = 100.0,
        .size_min = 2,
        .compute = kq_cmo_compute,
        .compute_with = kq_cmo_compute_with,
    },
    {
        .ordinal = 2,
        .export_name = "kq_dCycleCmo",
        .command = "dcyclecmo",
        .tag = "DCYCLE_CMO",
        .summary = "CMO whose window at each bar is half that bar's cycle length, from -100 to 100",
        .page = "docs/indicators/kq_dCycleCmo.md",
        .inputs = kq_dCycleCmo_inputs,
        .parameters = {},
        .has_kernels = false,
        .warm_up = {WarmUp::every_bar, 0, 0},
        .output_min = -100.0,
        .output_max = 100.0,
        .size_min = 1,
        .compute = kq_dCycleCmo_compute,
        .compute_with = nullptr,
    },
    {
        .ordinal = 3,
        .export_name = "kq_demark",
        .command = "demark",
        .tag = "TDREI",
        .summary = "DeMark oscillator of highs and lows, from 0 to 100",
        .page = "docs/indicators/kq_demark.md",
        .inputs = kq_demark_inputs,
        .parameters = kq_demark_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, 0},
        .output_min = 0.0,
        .output_max = 100.0,
        .size_min = 2,
        .compute = kq_demark_compute,
        .compute_with = kq_demark_compute_with,
    },
    {
        .ordinal = 4,
        .export_name = "kq_mo",
        .command = "mo",
        .tag = "Mobility Oscillator",
        .summary = "Mobility Oscillator: the close against the peak of the window's price distribution, from -100 to "
                   "100",
        .page = "docs/indicators/kq_mo.md",
        .inputs = kq_mo_inputs,
        .parameters = kq_mo_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, -1},
        .output_min = -100.0,
        .output_max = 100.0,
        .size_min = 0,
        .compute = kq_mo_compute,
        .compute_with = kq_mo_compute_with,
    },
    {
        .ordinal = 5,
        .export_name = "kq_reactivity",
        .command = "reactivity",
        .tag = "REACTIVITY",
        .summary = "reactivity: the midpoint's change over the window, weighted by the bar's share of the window's "
                   "range, against the third series relative to its window mean",
        .page = "docs/indicators/kq_reactivity.md",
        .inputs = kq_reactivity_inputs,
        .parameters = kq_reactivity_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, 0},
        .output_min = unbounded,
        .output_max = unbounded,
        .size_min = 2,
        .compute = kq_reactivity_compute,
        .compute_with = kq_reactivity_compute_with,
    },
    {
        .ordinal = 6,
        .export_name = "kq_redunhaar",
        .command = "redunhaar",
        .tag = "REDUNHAAR",
        .summary = "one scale of a causal redundant Haar decomposition: a pass's detail or the last smooth; no warm-up",
        .page = "docs/indicators/kq_redunhaar.md",
        .inputs = kq_redunhaar_inputs,
        .parameters = kq_redunhaar_parameters,
        .has_kernels = false,
        .warm_up = {WarmUp::none, 0, 0},
        .output_min = unbounded,
        .output_max = unbounded,
        .size_min = 4,
        .compute = kq_redunhaar_compute,
        .compute_with = nullptr,
    },
    {
        .ordinal = 7,
        .export_name = "kq_rwihi",
        .command = "rwihi",
        .tag = "RWIHI",
        .summary = "random walk index of the highs",
        .page = "docs/indicators/kq_rwihi.md",
        .inputs = kq_rwihi_inputs,
        .parameters = kq_rwihi_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, -1},
        .output_min = unbounded,
        .output_max = unbounded,
        .size_min = 2,
        .compute = kq_rwihi_compute,
        .compute_with = kq_rwihi_compute_with,
    },
    {
        .ordinal = 8,
        .export_name = "kq_rwilo",
        .command = "rwilo",
        .tag = "RWILO",
        .summary = "random walk index of the lows",
        .page = "docs/indicators/kq_rwilo.md",
        .inputs = kq_rwilo_inputs,
        .parameters = kq_rwilo_parameters,
        .has_kernels = true,
        .warm_up = {WarmUp::leading, 0, -1},
        .output_min = unbounded,
        .output_max = unbounded,
        .size_min = 2,
        .compute = kq_rwilo_compute,
        .compute_with = kq_rwilo_compute_with,
    },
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
