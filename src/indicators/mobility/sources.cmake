# The sources of this indicator; AVX2 units are built with -mavx2 alone,
# AVX-512 units with -mavx512f -mavx512dq.
kq_inds_indicator_sources(mobility.cpp distribution.cpp bins.cpp mobility_fast.cpp candidate_rows.cpp row_fold.cpp
  bin_estimate.cpp AVX2 mobility_avx2.cpp row_fold_avx2.cpp bin_estimate_avx2.cpp AVX512 row_fold_avx512.cpp
  bin_estimate_avx512.cpp)
