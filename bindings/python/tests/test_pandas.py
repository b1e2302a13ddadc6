"""pandas in, pandas out: a Series comes back on its input's index, named after the indicator and
its parameters; indicators(df) gives what `kq all` gives, bit for bit, and df.kq both."""

import io
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from conftest import DATA, same_doubles

import kq_inds

EXPORTS = ["kq_cmo", "kq_dCycleCmo", "kq_demark", "kq_mo", "kq_reactivity", "kq_redunhaar", "kq_rwihi", "kq_rwilo"]
# indicators(df)'s columns at the defaults, in the same order.
COLUMNS = ["cmo_14", "dynamic_cycle_cmo", "demark_14", "mobility_10_20", "reactivity_14", "redundant_haar_4_4",
           "rwi_high_14", "rwi_low_14"]


def bars(name):
    frame = pd.read_csv(DATA / name, index_col="date", parse_dates=True)
    frame["cycles"] = 10 + np.arange(len(frame)) % 31
    return frame


MSFT = bars("msft.csv")

# function, input columns, parameters, the Series' name
CALLS = [
    (kq_inds.cmo, ("close",), {"period": 14}, "cmo_14"),
    (kq_inds.dynamic_cycle_cmo, ("close", "cycles"), {}, "dynamic_cycle_cmo"),
    (kq_inds.demark, ("high", "low"), {"period": 9}, "demark_9"),
    (kq_inds.mobility, ("high", "low", "close"), {"period": 10, "resolution": 20}, "mobility_10_20"),
    (kq_inds.reactivity, ("high", "low", "volume"), {"period": 14}, "reactivity_14"),
    (kq_inds.redundant_haar, ("close",), {"scale": 1, "levels": 3}, "redundant_haar_1_3"),
    (kq_inds.rwi_high, ("high", "low"), {"period": 14}, "rwi_high_14"),
    (kq_inds.rwi_low, ("high", "low"), {"period": 5}, "rwi_low_5"),
]


@pytest.mark.parametrize("function, columns, parameters, name", CALLS, ids=[case[3] for case in CALLS])
def test_a_series_comes_back_on_its_index_and_numpy_stays_numpy(function, columns, parameters, name):
    # Newest bar first in the index: the values follow positions, the index is only carried.
    frame = MSFT.iloc[::-1].reset_index().set_index("date")
    expected = function(*(frame[column].to_numpy() for column in columns), **parameters)
    assert type(expected) is np.ndarray

    out = function(*(frame[column] for column in columns), **parameters)
    assert isinstance(out, pd.Series) and out.name == name
    assert out.index is frame.index
    assert same_doubles(out.to_numpy(), expected)
    # One Series among plain arrays is enough.
    mixed = function(frame[columns[0]], *(frame[column].to_numpy() for column in columns[1:]), **parameters)
    assert mixed.index is frame.index and same_doubles(mixed.to_numpy(), expected)


def test_a_raw_series_keeps_the_marker():
    out = kq_inds.cmo(MSFT["close"], period=14, raw=True)
    assert (out.iloc[:14] == kq_inds.NO_VALUE).all() and out.name == "cmo_14"


def test_series_on_different_indexes_are_refused_before_any_call():
    high, low = MSFT["high"], MSFT["low"]
    # Period 0 would be refused by the library.
    with pytest.raises(ValueError, match="high and low are Series on different indexes") as refusal:
        kq_inds.demark(high, low.shift(1, freq="D"), period=0)
    assert not isinstance(refusal.value, kq_inds.KqIndsError)


def in_fresh_interpreter(code):
    """What `code` prints in a new interpreter importing the package this test imported, wherever it lives."""
    environment = dict(os.environ, PYTHONPATH=str(Path(kq_inds.__file__).parents[1]))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                            env=environment)
    return result.stdout.strip()


def test_pandas_is_imported_only_for_pandas_objects():
    code = ("import sys, kq_inds; kq_inds.cmo([1.0, 2.0, 3.0], period=1); kq_inds.indicators.__doc__; "
            "print('pandas' in sys.modules)")
    assert in_fresh_interpreter(code) == "False"


def test_the_accessor_comes_with_pandas_imported_after_kq_inds_even_after_a_look_for_it():
    code = ("import importlib.util, kq_inds; importlib.util.find_spec('pandas'); import pandas; "
            "print(pandas.DataFrame({'close': [1.0, 2.0, 3.0]}).kq.cmo(period=1).tolist())")
    assert in_fresh_interpreter(code) == "[nan, 100.0, 100.0]"


def kq_all(path):
    """`kq all` over a file, read back exactly; None when the tool is not at hand."""
    tool = os.environ.get("KQ_TOOL") or Path(__file__).resolve().parents[3] / "build" / "release" / "kq"
    if not Path(tool).is_file():
        return None
    text = subprocess.run([str(tool), "all", str(path)], capture_output=True, text=True, check=True).stdout
    return pd.read_csv(io.StringIO(text), index_col="date", parse_dates=True, float_precision="round_trip")


@pytest.mark.parametrize("data", ["msft.csv", "ttrc.csv"])
def test_indicators_give_what_kq_all_gives(data):
    expected = kq_all(DATA / data)
    if expected is None:
        pytest.skip("the kq tool is not built")
    frame = bars(data)
    table = kq_inds.indicators(frame)
    assert list(table.columns) == COLUMNS
    assert table.index is frame.index
    for column, export in zip(COLUMNS, EXPORTS):
        assert table[column].dtype == np.float64
        assert same_doubles(table[column].to_numpy(), expected[export].to_numpy()), export


def test_indicators_find_columns_by_name_ascii_case_ignored():
    expected = kq_inds.indicators(MSFT)
    renamed = MSFT[["volume", "close", "open", "low", "high"]].rename(columns=str.upper)
    renamed[7] = 0.0  # a label that is no name at all is ignored too
    table = kq_inds.indicators(renamed)
    for export in table.columns:
        assert same_doubles(table[export].to_numpy(), expected[export].to_numpy())


@pytest.mark.parametrize("frame, error, match", [
    (MSFT.assign(Close=MSFT["close"]), ValueError, r"\['close', 'Close'\] are all named 'close'"),
    (MSFT.to_numpy(), TypeError, "must be a pandas DataFrame"),
], ids=["twice", "not a frame"])
def test_indicators_refuse_bars_they_cannot_read(frame, error, match):
    with pytest.raises(error, match=match):
        kq_inds.indicators(frame)


# override, the column it changes (named as it is then), the same call made directly
OVERRIDES = [
    ({"cmo_period": 9}, "cmo_9", lambda f: kq_inds.cmo(f["close"], period=9)),
    ({"dynamic_cycle_cmo_cycle": 28}, "dynamic_cycle_cmo",
     lambda f: kq_inds.dynamic_cycle_cmo(f["close"], np.full(len(f), 28))),
    ({"mobility_resolution": 7}, "mobility_10_7", lambda f: kq_inds.mobility(f["high"], f["low"], f["close"], period=10,
                                                                               resolution=7)),
    ({"redundant_haar_scale": 0, "redundant_haar_levels": 2}, "redundant_haar_0_2",
     lambda f: kq_inds.redundant_haar(f["close"], scale=0, levels=2)),
    ({"rwi_low_period": 3}, "rwi_low_3", lambda f: kq_inds.rwi_low(f["high"], f["low"], period=3)),
]


@pytest.mark.parametrize("overrides, column, direct", OVERRIDES, ids=[next(iter(case[0])) for case in OVERRIDES])
def test_an_override_changes_its_indicator_only(overrides, column, direct):
    defaults = kq_inds.indicators(MSFT)
    table = kq_inds.indicators(MSFT, **overrides)
    position = list(table.columns).index(column)
    assert table[column].equals(direct(MSFT).rename(column))
    assert not same_doubles(table[column].to_numpy(), defaults.iloc[:, position].to_numpy())
    for other in range(len(COLUMNS)):
        if other != position:
            assert same_doubles(table.iloc[:, other].to_numpy(), defaults.iloc[:, other].to_numpy())


def test_only_the_indicators_asked_for_by_function_command_or_export():
    table = kq_inds.indicators(MSFT, only=["mo", "cmo", "kq_rwihi", "Mobility"])
    assert list(table.columns) == ["cmo_14", "mobility_10_20", "rwi_high_14"]
    with pytest.raises(ValueError, match="only: no indicator 'macd'"):
        kq_inds.indicators(MSFT, only=["cmo", "macd"])


def test_without_volume_the_indicators_that_need_it_are_left_out_unless_asked_for():
    table = kq_inds.indicators(MSFT.drop(columns="volume"))
    assert list(table.columns) == [column for column in COLUMNS if not column.startswith("reactivity")]
    with pytest.raises(KeyError, match="reactivity reads 'volume'"):
        kq_inds.indicators(MSFT.drop(columns="volume"), only=["reactivity"])


def test_a_refused_indicator_is_a_nan_column_and_a_warning_or_with_errors_raise_the_error():
    flat = MSFT.iloc[:40].assign(high=100.0, low=100.0, close=100.0)
    with pytest.warns(kq_inds.KqIndsWarning, match=r"^mobility \(kq_mo\): Mobility Oscillator::Highest is equal"):
        table = kq_inds.indicators(flat)
    assert list(table.columns) == COLUMNS and table["mobility_10_20"].isna().all()
    assert table["cmo_14"].equals(kq_inds.cmo(flat["close"], period=14).rename("cmo_14"))
    with pytest.raises(kq_inds.KqIndsError, match="Highest is equal"):
        kq_inds.indicators(flat, errors="raise")


def test_columns_are_found_whatever_their_case_and_the_adjusted_close_by_option():
    frame = MSFT.rename(columns=str.title).assign(**{"Adj Close": MSFT["close"] * 0.5})
    assert kq_inds.indicators(frame, only=["cmo"])["cmo_14"].equals(kq_inds.cmo(MSFT["close"], period=14))
    adjusted = kq_inds.indicators(frame, only=["cmo"], adjusted=True)["cmo_14"]
    assert adjusted.equals(kq_inds.cmo(frame["Adj Close"], period=14))
    with pytest.raises(KeyError, match="an adjusted close"):
        kq_inds.indicators(MSFT, only=["cmo"], adjusted=True)


def test_bars_newest_first_are_refused_or_sorted_and_returned_in_their_order():
    newest_first = MSFT.iloc[::-1]
    with pytest.raises(ValueError, match="runs newest first.*sort=True"):
        kq_inds.indicators(newest_first)
    with pytest.raises(ValueError, match="runs newest first"):
        newest_first.kq.cmo(period=14)
    table = kq_inds.indicators(newest_first, sort=True)
    assert table.index.equals(newest_first.index)
    assert table.iloc[::-1].equals(kq_inds.indicators(MSFT))
    assert newest_first.kq.cmo(period=14, sort=True).iloc[::-1].equals(kq_inds.cmo(MSFT["close"], period=14))


def test_several_symbols_at_once_are_refused_with_a_hint_to_group_them():
    stacked = pd.concat({"MSFT": MSFT, "TTRC": bars("ttrc.csv")}, names=["symbol"])
    with pytest.raises(ValueError, match="groupby"):
        kq_inds.cmo(stacked["close"], period=14)
    wide = stacked["close"].unstack("symbol")
    with pytest.raises(ValueError, match="groupby.*DataFrame of 2 columns"):
        kq_inds.cmo(wide, period=14)
    columns = pd.concat({"MSFT": MSFT, "TTRC": bars("ttrc.csv")}, axis=1).swaplevel(axis=1)
    with pytest.raises(ValueError, match="MultiIndex columns"):
        kq_inds.cmo(columns[["close"]], period=14)
    grouped = stacked.groupby(level="symbol")["close"].transform(kq_inds.cmo, period=14)
    assert same_doubles(grouped.loc["MSFT"].to_numpy(), kq_inds.cmo(MSFT["close"], period=14).to_numpy())


def test_the_accessor_computes_over_the_frames_columns_and_appends():
    frame = MSFT.rename(columns=str.upper)
    out = frame.kq.mobility(period=10, resolution=20)
    assert out.equals(kq_inds.mobility(MSFT["high"], MSFT["low"], MSFT["close"], period=10, resolution=20))
    appended = frame.kq.cmo(period=9, append=True)
    assert list(appended.columns) == [*frame.columns, "cmo_9"] and list(frame.columns) == list(MSFT.columns.str.upper())
    assert frame.kq.indicators().equals(kq_inds.indicators(frame))
    both = frame.kq.indicators(only=["cmo", "demark"], append=True, demark_period=5)
    assert list(both.columns) == [*frame.columns, "cmo_14", "demark_5"]
    cycles = frame.kq.dynamic_cycle_cmo(cycles=np.full(len(frame), 28))
    assert same_doubles(cycles.to_numpy(), kq_inds.dynamic_cycle_cmo(MSFT["close"], np.full(len(MSFT), 28)).to_numpy())
    with pytest.raises(TypeError, match=r"missing keyword arguments \['period'\]"):
        frame.kq.cmo()


def test_an_unknown_override_is_refused():
    with pytest.raises(TypeError, match=r"unexpected keyword arguments \['cmo_length'\]"):
        kq_inds.indicators(MSFT, cmo_length=9)
