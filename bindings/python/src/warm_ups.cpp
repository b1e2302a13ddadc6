// Generated from src/indicators/table.toml by tools/gen; do not edit.
#include "warm_up.h"

namespace kq::python {

namespace {

constexpr WarmUp table[] = {
    {"kq_cmo", WarmUp::leading, 0, 0},          // period
    {"kq_dCycleCmo", WarmUp::every_bar, 0, 0},  // per bar
    {"kq_demark", WarmUp::leading, 0, 0},       // period
    {"kq_mo", WarmUp::leading, 0, -1},          // period - 1
    {"kq_reactivity", WarmUp::leading, 0, 0},   // period
    {"kq_redunhaar", WarmUp::none, 0, 0},       // none
    {"kq_rwihi", WarmUp::leading, 0, -1},       // period - 1
    {"kq_rwilo", WarmUp::leading, 0, -1},       // period - 1
};

}  // namespace

std::span<const WarmUp> warm_ups() { return table; }

}  // namespace kq::python
