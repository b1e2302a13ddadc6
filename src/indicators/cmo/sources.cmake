# The sources of this indicator; AVX2 units are built with -mavx2 alone,
# AVX-512 units with -mavx512f -mavx512dq.
kq_inds_indicator_sources(cmo.cpp AVX2 cmo_avx2.cpp AVX512 cmo_avx512.cpp)
