// The warm-up marker: what an indicator writes into the slots of the bars it
// has no value for yet.
#ifndef KQ_INDS_CORE_NO_VALUE_H
#define KQ_INDS_CORE_NO_VALUE_H

#include <bit>
#include <cstdint>

namespace kq {

// A finite number, neither infinity nor FLT_MAX: hosts test for it exactly.
inline constexpr double NO_VALUE = 3.4e38;
static_assert(std::bit_cast<std::uint64_t>(NO_VALUE) == 0x47EFF933C78CDFADull);

}  // namespace kq

#endif
