// What the chart page draws, taken apart from the browser: the time axis
// read from a file's time columns, the digits each series is shown with,
// and how a line is drawn through bars without a value.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { barPoints, ValuesLine } from '../src/lines.js';
import { decimalsFor } from '../src/series.js';
import { barTimes, timeText } from '../src/times.js';

const bars = (columns, count = columns[0][1].length) => ({
  close: new Float64Array(count), carried: columns.map(([name, cells]) => ({ name, cells })),
});

describe('the time axis', () => {
  const cases = [
    ['days', [['date', ['2001-01-02', '2001-01-03', '2001-01-05']]], 'day', '2001-01-05'],
    ['a date and a time column', [['Date', ['2024-03-01', '2024-03-01', '2024-03-04']], ['time', ['09:30', '09:31', '09:30']]],
      'intraday', '2024-03-04 09:30'],
    ['a datetime column with seconds', [['datetime', ['2024-03-01T09:30:00', '2024-03-01T09:30:15', '2024-03-01T09:30:30']]],
      'intraday', '2024-03-01 09:30:30'],
    ['epoch seconds', [['timestamp', ['1709285400', '1709285460', '1709285520']]], 'intraday', '2024-03-01 09:32'],
    ['times that go back', [['date', ['2001-01-02', '2001-01-01', '2001-01-03']]], 'bars', 'bar 3'],
    ['a date that is none', [['date', ['2001-01-02', '2001-02-30', '2001-03-01']]], 'bars', 'bar 3'],
    ['no time column', [['symbol', ['a', 'b', 'c']]], 'bars', 'bar 3'],
  ];
  for (const [what, columns, kind, last] of cases) {
    it(what, () => {
      const axis = barTimes(bars(columns, 3));
      assert.equal(axis.kind, kind);
      assert.equal(timeText(axis.kind, axis.seconds, axis.times[2]), last);
    });
  }
});

describe('digits', () => {
  const cases = [
    ['whole volumes', [53077800, 26180200, 1000], 0],
    ['prices in cents', [60.25, 61.5, 59.99], 2],
    ['an oscillator', [-45.123456789, 99.87654321, 3.3333333], 3],
    ['small ratios', [0.00362, 0.0212345678, 0.5], 5],
    ['NaN and warm-up are not looked at', [NaN, 3.4e38, 12.5, 13.25], 2],
  ];
  for (const [what, values, decimals] of cases)
    it(what, () => assert.equal(decimalsFor(values, (v) => Number.isFinite(v) && v !== 3.4e38), decimals));
});

describe('a line', () => {
  // Draws `values` on a recording canvas, bars `spacing` pixels apart and
  // one price a pixel, and returns the drawing calls.
  function drawn(values, spacing) {
    const stride = spacing >= 1 ? 1 : 4;
    const line = new ValuesLine(Number.isFinite, stride);
    line.values = Float64Array.from(values);
    const points = barPoints(Array.from(values, (_, i) => i + 1), stride);
    line.update({
      bars: points.map((originalData) => ({ x: (spacing >= 1 ? 10 : 9.6) + originalData.i * spacing, originalData })),
      barSpacing: spacing, visibleRange: { from: 0, to: points.length },
    }, { color: '#123', lineWidth: 1.5 });
    const calls = [];
    const context = new Proxy({}, {
      get: (_, name) => (...args) => calls.push([name, ...args.map((a) => Math.round(a * 10) / 10)]),
      set: () => true,
    });
    line.draw({ useBitmapCoordinateSpace: (paint) => paint({ context, horizontalPixelRatio: 1, verticalPixelRatio: 1 }) },
      (price) => 100 - price);
    return calls.filter(([name]) => name !== 'beginPath' && name !== 'stroke');
  }

  it('draws nothing for warm-up bars and breaks at a NaN', () => {
    assert.deepEqual(drawn([NaN, NaN, 1, 2, NaN, 3, 4], 10), [
      ['moveTo', 30, 99], ['lineTo', 40, 98],
      ['moveTo', 60, 97], ['lineTo', 70, 96],
    ]);
  });

  it('draws a value alone between gaps as a dash', () => {
    assert.deepEqual(drawn([1, NaN, 2, NaN], 10), [['moveTo', 10, 99], ['lineTo', 11, 99], ['moveTo', 30, 98], ['lineTo', 31, 98]]);
  });

  it('draws bars that share a pixel once: their range filled, the line on to the last', () => {
    // Four bars a pixel: 5 1 9 4 | 6 6 6 6, then a gap, then 2.
    assert.deepEqual(drawn([5, 1, 9, 4, 6, 6, 6, 6, NaN, 7], 0.25), [
      ['moveTo', 10, 96], ['fillRect', 9.5, 91, 1, 8],
      ['lineTo', 11, 94],
      ['moveTo', 12, 93], ['lineTo', 13, 93],
    ]);
  });
});
