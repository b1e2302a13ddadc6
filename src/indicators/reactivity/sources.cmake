# The sources of this indicator; AVX2 units are built with -mavx2 alone.
kq_inds_indicator_sources(reactivity.cpp AVX2 reactivity_avx2.cpp)
