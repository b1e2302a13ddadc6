# The sources of this indicator; AVX2 units are built with -mavx2 alone.
kq_inds_indicator_sources(copy_series.cpp)
