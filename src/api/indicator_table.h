// Generated from src/indicators/table.toml by tools/gen; do not edit.
//
// What every face knows of the indicators: their names, inputs, parameters
// with defaults and ranges, and one way to call each with its arguments.
#ifndef KQ_INDS_API_INDICATOR_TABLE_H
#define KQ_INDS_API_INDICATOR_TABLE_H

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "core/status.h"
#include "simd/kernel.h"

namespace kq::api {

// A series of doubles, or of ints (the dynamic-cycle CMO's cycles).
enum class Element { real, integer };

struct Input {
    std::string_view name;
    Element element;
    std::string_view column;         // the CSV column kq reads by default; "" for none
    int constant;                    // an int series without a column: every bar gets this
    std::string_view constant_name;  // what that one value is called (kq's --cycle); "" for a double series
};

struct Parameter {
    std::string_view name;
    int default_value;
    int min;
    std::optional<int> max;           // a constant upper bound
    std::string_view max_expression;  // or one that depends on the call: "size - 1", "levels"
    std::string_view help;
};

// One call's arguments, in the export's order.
struct Arguments {
    std::array<const double*, 3> reals{};  // the double series, in Indicator::inputs order
    const int* integers = nullptr;         // the int series, if any
    int size = 0;
    std::array<int, 2> parameters{};  // in Indicator::parameters order
};

// Which slots a successful call may fill with the warm-up marker.
struct WarmUp {
    enum Kind {
        none,       // every slot is a value
        leading,    // the first parameters[parameter] + offset slots (at most all of them)
        every_bar,  // each bar decides for itself, so any slot
    };
    Kind kind;
    int parameter;
    int offset;
};

struct Indicator {
    int ordinal;
    std::string_view export_name;  // "kq_cmo"
    std::string_view command;      // "cmo"
    std::string_view tag;          // the messages' tag: "CMO"
    std::string_view summary;
    std::string_view page;  // its documentation page
    std::span<const Input> inputs;
    std::span<const Parameter> parameters;
    bool has_kernels;
    WarmUp warm_up;
    double output_min;  // NaN where unbounded
    double output_max;
    int size_min;  // the fewest bars a call accepts; 0 for any number
    Status (*compute)(const Arguments& arguments, double* out);                      // the chosen kernel
    Status (*compute_with)(const Arguments& arguments, double* out, Kernel kernel);  // nullptr without kernels

    bool has_warmup() const { return warm_up.kind != WarmUp::none; }
};

// In ordinal order.
std::span<const Indicator> indicators();

// By export name or kq command; nullptr when there is none.
const Indicator* find_indicator(std::string_view export_name_or_command);

}  // namespace kq::api

#endif
