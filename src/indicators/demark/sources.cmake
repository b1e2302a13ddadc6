# The sources of this indicator; AVX2 units are built with -mavx2 alone,
# AVX-512 units with -mavx512f -mavx512dq.
kq_inds_indicator_sources(demark.cpp AVX2 demark_avx2.cpp AVX512 demark_avx512.cpp)
