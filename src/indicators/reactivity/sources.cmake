# The sources of this indicator; AVX2 units are built with -mavx2 alone,
# AVX-512 units with -mavx512f -mavx512dq.
kq_inds_indicator_sources(reactivity.cpp AVX2 reactivity_avx2.cpp AVX512 reactivity_avx512.cpp)
