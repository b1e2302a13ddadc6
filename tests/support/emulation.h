// A cross build runs its tests under the emulator of its preset (qemu for
// aarch64), and the tests start their child programs through it too:
// KQ_INDS_EMULATOR is that command with a space after it, else "".
#ifndef KQ_INDS_TESTS_EMULATION_H
#define KQ_INDS_TESTS_EMULATION_H

#ifndef KQ_INDS_EMULATOR
#define KQ_INDS_EMULATOR ""
#endif

namespace kq::test {

inline constexpr bool under_emulation = sizeof(KQ_INDS_EMULATOR) > 1;

// Why a test of resident memory does not measure under an emulator: the
// process is the emulator, whose own tables for the guest's mappings and
// translated code grow with what the test maps and runs.
inline constexpr const char* resident_memory_is_the_emulators =
    "resident memory under " KQ_INDS_EMULATOR "is the emulator's own, not the library's";

}  // namespace kq::test

#endif
