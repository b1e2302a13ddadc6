// Debian's emscripten ships a libc++ older than std::bit_cast; the library
// needs nothing else from <bit>, and the compiler has the builtin.
#ifndef KQ_INDS_JS_BIT_CAST_H
#define KQ_INDS_JS_BIT_CAST_H

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#endif
