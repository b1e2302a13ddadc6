// An indicator's line as a custom series of the chart. The values are read
// at drawing time from the Float64Array the page computed, so a new result
// is swapped in and drawn at once: the chart processes no points (which at
// 100,000 bars costs a tenth of a second or more), and the price scale
// follows the values in view. The chart holds only every `stride`-th bar
// as a point, where it learns the x of the bars: it works through each of
// its points every frame, and at a point per bar that alone takes longer
// than drawing.
import { customSeriesDefaultOptions } from 'lightweight-charts';

// Few enough points for the chart to go through every frame.
export const strideFor = (count) => Math.max(1, Math.ceil(count / 4000));

// The chart's points: every stride-th bar and the last, each naming its bar.
export function barPoints(times, stride) {
  const points = [];
  for (let i = 0; i < times.length; i += stride) points.push({ time: times[i], i });
  if ((times.length - 1) % stride !== 0) points.push({ time: times[times.length - 1], i: times.length - 1 });
  return points;
}

export class ValuesLine {
  constructor(isValue, stride) {
    this.isValue = isValue;
    this.stride = stride;
    this.values = null;
    this.drawnValues = null;
    this.onDrawn = () => {}; // called when new values are first drawn
    this.data = null;
    this.options = null;
  }

  renderer() {
    return { draw: (target, priceToCoordinate) => this.draw(target, priceToCoordinate) };
  }

  update(data, options) {
    this.data = data;
    this.options = options;
  }

  // The chart's own scale and labels would read these; the page gives the
  // scale its range (autoscale below) and shows values in its readout.
  priceValueBuilder() {
    return [0];
  }

  isWhitespace() {
    return false;
  }

  defaultOptions() {
    return { ...customSeriesDefaultOptions, color: '#000', lineWidth: 1.5, generation: 0 };
  }

  // The lowest and highest value of the bars from..to, for the price scale.
  range(from, to) {
    const { values, isValue } = this;
    if (!values) return null;
    let low = Infinity;
    let high = -Infinity;
    const end = Math.min(values.length - 1, Math.ceil(to));
    for (let i = Math.max(0, Math.floor(from)); i <= end; ++i) {
      const v = values[i];
      if (!isValue(v)) continue;
      if (v < low) low = v;
      if (v > high) high = v;
    }
    return low <= high ? { priceRange: { minValue: low, maxValue: high } } : null;
  }

  // Bars without a value (warm-up, NaN, infinities) draw nothing and break
  // the line. Bars closer than a pixel share a pixel column, drawn once, so
  // a large file costs a stroke per pixel, not per bar.
  draw(target, priceToCoordinate) {
    const { data, values, isValue, options } = this;
    if (!data || !values || data.visibleRange === null) return;
    target.useBitmapCoordinateSpace(({ context, horizontalPixelRatio, verticalPixelRatio }) => {
      context.strokeStyle = options.color;
      context.fillStyle = options.color;
      // Bars closer than a pixel get a line one pixel wide: a wider one, in
      // a browser drawing without a GPU, takes several times as long.
      const width = data.barSpacing >= 1 ? Math.max(1, Math.round(options.lineWidth * verticalPixelRatio))
        : Math.max(1, Math.round(verticalPixelRatio));
      context.lineWidth = width;
      context.beginPath();
      // A pixel column of bars: a bar from their lowest value to their
      // highest, filled, and the line on to their last value (a stroke that
      // doubles back on itself is slow to draw, and looks no different).
      let column = null; // { x, low, high, last } of the pixel column under way
      let columns = 0; // columns drawn since the line last broke
      let end = null; // the last column's x and y
      const flush = () => {
        if (column === null) return;
        const { x, low, high, last } = column;
        if (columns > 0) context.lineTo(x, last);
        else context.moveTo(x, last);
        if (low !== high) context.fillRect(x - width / 2, low, width, high - low);
        ++columns;
        end = column;
        column = null;
      };
      // A value alone between gaps still shows, as a pixel-long dash.
      const breakLine = () => {
        flush();
        if (columns === 1 && end.low === end.high) context.lineTo(end.x + 1, end.last);
        columns = 0;
      };
      // The scale is linear: two prices place them all (asking the chart
      // for each bar's coordinate costs more than the drawing).
      const y0 = priceToCoordinate(0);
      const y1 = priceToCoordinate(1);
      if (y0 === null || y1 === null) return;
      const base = y0 * verticalPixelRatio;
      const unit = (y1 - y0) * verticalPixelRatio;
      // The bars in view, and a point's worth beyond each side: their x
      // follows from any point's, a bar spacing apart.
      const { from, to } = data.visibleRange;
      if (to <= from) return;
      const anchor = data.bars[from];
      const first = Math.max(0, anchor.originalData.i - this.stride);
      const last = Math.min(values.length - 1, data.bars[to - 1].originalData.i + this.stride);
      for (let i = first; i <= last; ++i) {
        const v = values[i];
        if (!isValue(v)) {
          breakLine();
          continue;
        }
        const x = Math.round((anchor.x + (i - anchor.originalData.i) * data.barSpacing) * horizontalPixelRatio);
        const py = base + v * unit;
        if (column !== null && column.x !== x) flush();
        if (column === null) column = { x, low: py, high: py, last: py };
        else {
          if (py < column.low) column.low = py;
          if (py > column.high) column.high = py;
          column.last = py;
        }
      }
      breakLine();
      context.stroke();
    });
    if (this.drawnValues !== values) {
      this.drawnValues = values;
      this.onDrawn();
    }
  }
}
