"""The examples section of each function's docstring (they run as doctests), by function name."""

EXAMPLES = {
    "cmo": """
    >>> import kq_inds
    >>> kq_inds.cmo([10, 11, 10, 10, 12, 11], period=2)
    array([          nan,           nan,    0.        , -100.        ,
            100.        ,   33.33333333])
    >>> kq_inds.cmo([10, 11, 10], period=5)
    array([nan, nan, nan])
    >>> kq_inds.cmo([10, 11, 10], period=5, strict=True)
    Traceback (most recent call last):
    kq_inds.KqIndsError: CMO::Period is too large for array size
    >>> kq_inds.cmo([10, 11, 10], period=0)
    Traceback (most recent call last):
    ValueError: cmo() argument 'period' must be an int from 1 to len(series) - 1, got 0

    A Series comes back on its own index:

    >>> import pandas as pd
    >>> close = pd.Series([10.0, 11, 10, 10, 12], index=pd.date_range("2024-01-01", periods=5))
    >>> kq_inds.cmo(close, period=2)
    2024-01-01      NaN
    2024-01-02      NaN
    2024-01-03      0.0
    2024-01-04   -100.0
    2024-01-05    100.0
    Freq: D, Name: cmo_2, dtype: float64
""",
    "dynamic_cycle_cmo": """
    >>> import kq_inds
    >>> kq_inds.dynamic_cycle_cmo([10, 11, 10, 12, 12, 11], [4, 4, 4, 6, 2, 5])
    array([  nan,   nan,    0.,   50.,  100., -100.])
""",
    "demark": """
    >>> import kq_inds
    >>> kq_inds.demark([10, 11, 11, 12, 11], [9, 8, 9, 10, 9], period=2)
    array([ nan,  nan,  50., 100.,  50.])
""",
    "mobility": """
    >>> import kq_inds
    >>> high = [101, 102, 103, 102, 104, 103, 102, 104]
    >>> low = [100, 100, 101, 102, 102, 101, 101, 103]
    >>> close = [100, 100, 101, 102, 102, 101, 101, 103.5]
    >>> kq_inds.mobility(high, low, close, period=8, resolution=4)[-1]
    57.14285714285714
""",
    "reactivity": """
    >>> import kq_inds
    >>> kq_inds.reactivity([11, 12, 14, 13, 15], [9, 10, 11, 12, 13], [100, 200, 100, 300, 100], period=2)
    array([ nan,  nan, 2.25, 0.25, 2.  ])
""",
    "redundant_haar": """
    >>> import kq_inds
    >>> kq_inds.redundant_haar([1, 2, 4, 8, 16], scale=0, levels=2)
    array([0. , 0.5, 1. , 2. , 4. ])
    >>> kq_inds.redundant_haar([1, 2, 4, 8, 16], scale=2, levels=2)
    array([1.  , 1.25, 2.  , 3.75, 7.5 ])
""",
    "rwi_high": """
    >>> import kq_inds
    >>> kq_inds.rwi_high([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12], period=4)
    array([       nan,        nan,        nan, 0.85714286, 1.14285714,
           1.25      ])
""",
    "rwi_low": """
    >>> import kq_inds
    >>> kq_inds.rwi_low([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12], period=4)
    array([       nan,        nan,        nan, 0.57142857, 0.57142857,
           0.5       ])
""",
}
