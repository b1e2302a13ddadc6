// The candles' data, built without a date string per point (times are
// numbers, UTC seconds), and the decimals each series is shown with.

// What the chart leaves undrawn: a point with no value.
const gap = (time) => ({ time });

export function candleData(times, bars) {
  const open = bars.open ?? bars.close;
  const points = new Array(times.length);
  for (let i = 0; i < times.length; ++i) {
    const o = open[i];
    const h = bars.high[i];
    const l = bars.low[i];
    const c = bars.close[i];
    points[i] = Number.isFinite(o) && Number.isFinite(h) && Number.isFinite(l) && Number.isFinite(c)
      ? { time: times[i], open: o, high: h, low: l, close: c } : gap(times[i]);
  }
  return points;
}

// Decimals to show a series with: five significant digits for its largest
// value, fewer where its values need fewer (whole volumes, prices in
// cents), looked at in up to 2,000 bars spread over the series.
export function decimalsFor(values, isValue = Number.isFinite) {
  const step = Math.max(1, Math.floor(values.length / 2000));
  const sample = [];
  for (let i = 0; i < values.length; i += step) if (isValue(values[i])) sample.push(values[i]);
  if (sample.length === 0) return 2;
  const largest = Math.max(...sample.map(Math.abs));
  const most = largest === 0 ? 2 : Math.min(10, Math.max(0, 4 - Math.floor(Math.log10(largest))));
  for (let decimals = 0; decimals < most; ++decimals) {
    const scale = 10 ** decimals;
    if (sample.every((v) => Math.abs(v * scale - Math.round(v * scale)) < 1e-6 * Math.max(1, Math.abs(v * scale))))
      return decimals;
  }
  return most;
}
