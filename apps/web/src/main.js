// The chart page: bars as candles, every indicator in its own pane, each
// recomputed by the wasm library as soon as a parameter changes.
import { CandlestickSeries, createChart, LineSeries } from 'lightweight-charts';
import loadKqInds, { KqIndsError, NO_VALUE } from 'kq-inds';

import { BarFileError, readBars } from './csv.js';
import { csvCell, formatDouble, jsonNumber } from './format.js';
import { INDICATORS } from './indicators.js';

// The candles get three times the height of an indicator's pane.
const CANDLE_PANE_STRETCH = 3;
const COLORS = ['#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2', '#17becf'];

const $ = (selector) => document.querySelector(selector);

const state = {
  kq: null,
  bars: null,
  params: INDICATORS.map((indicator) => ({ ...indicator.params })),
  results: INDICATORS.map(() => null), // Float64Array with NO_VALUE, or { error }
  computed: 0,
};

let chart;
let candles;
let lines;

function setStatus(text, isError = false) {
  const status = $('#kq-status');
  status.textContent = text;
  status.classList.toggle('error', isError);
}

// Bar times for the chart: the dates when they are days in order, else the
// bar numbers, spaced a day apart.
function barTimes(bars) {
  const isDay = (d) => /^\d{4}-\d{2}-\d{2}$/.test(d);
  if (bars.dates && bars.dates.every(isDay) && bars.dates.every((d, i) => i === 0 || d > bars.dates[i - 1]))
    return { times: bars.dates, byIndex: false };
  return { times: Array.from(bars.close, (_, i) => (i + 1) * 86400), byIndex: true };
}

function buildChart() {
  chart = createChart($('#chart'), {
    autoSize: true,
    layout: { background: { color: '#ffffff' }, textColor: '#222', panes: { separatorColor: '#ccc' } },
    grid: { vertLines: { color: '#f0f0f0' }, horzLines: { color: '#f0f0f0' } },
    crosshair: { mode: 0 },
    timeScale: { rightOffset: 2 },
  });
  candles = chart.addSeries(CandlestickSeries, { priceLineVisible: false });
  lines = INDICATORS.map((indicator, i) => chart.addSeries(LineSeries, {
    color: COLORS[i], lineWidth: 1.5, priceLineVisible: false, lastValueVisible: true, title: indicator.export,
  }, i + 1));
  chart.panes().forEach((pane, i) => pane.setStretchFactor(i === 0 ? CANDLE_PANE_STRETCH : 1));
  chart.subscribeCrosshairMove((param) => showCursor(param.logical));
}

function drawBars() {
  const { bars } = state;
  const { times, byIndex } = barTimes(bars);
  state.times = times;
  if (byIndex) {
    const barNumber = (t) => `bar ${t / 86400}`;
    chart.applyOptions({ localization: { timeFormatter: barNumber }, timeScale: { tickMarkFormatter: barNumber } });
  }
  const open = bars.open ?? bars.close;
  candles.setData(times.map((time, i) => {
    const values = [open[i], bars.high[i], bars.low[i], bars.close[i]];
    if (!values.every(Number.isFinite)) return { time };
    return { time, open: values[0], high: values[1], low: values[2], close: values[3] };
  }));
}

function drawIndicator(i) {
  const result = state.results[i];
  if (!(result instanceof Float64Array)) {
    lines[i].setData([]);
    return;
  }
  // The chart draws finite values only; the cursor readout shows the rest.
  lines[i].setData(state.times.map((time, bar) => {
    const value = result[bar];
    return value !== NO_VALUE && Number.isFinite(value) ? { time, value } : { time };
  }));
}

function compute(i) {
  try {
    state.results[i] = INDICATORS[i].compute(state.kq, state.bars, state.params[i]);
  } catch (error) {
    if (!(error instanceof KqIndsError || error instanceof RangeError)) throw error;
    state.results[i] = { error: error.message };
  }
  const message = document.querySelector(`[data-export="${INDICATORS[i].export}"] .kq-message`);
  const refused = state.results[i].error;
  message.textContent = refused ?? '';
  message.hidden = refused === undefined;
}

function writeResults() {
  const columns = INDICATORS.map((indicator, i) => {
    const result = state.results[i];
    const values = result instanceof Float64Array
      ? `[${Array.from(result, (v) => (v === NO_VALUE ? 'null' : jsonNumber(v))).join(',')}]`
      : 'null';
    return `${JSON.stringify(indicator.export)}:${values}`;
  });
  $('#kq-results').textContent = `{${columns.join(',')}}`;
  const refusals = INDICATORS.flatMap((indicator, i) => {
    const { error } = state.results[i];
    return error === undefined ? [] : [`${indicator.export}: ${error}`];
  });
  document.body.dataset.computed = String(++state.computed);
  document.body.dataset.ready = '1';
  if (refusals.length) setStatus(refusals.join(' · '), true);
  else setStatus(`${state.bars.file}: ${state.bars.close.length} bars`);
}

function recompute(i) {
  compute(i);
  drawIndicator(i);
  writeResults();
  showCursor(state.cursor);
}

function showBars(bars) {
  state.bars = bars;
  // A chart keeps the kind of time it was first given (days or bar
  // numbers), so each file gets a chart of its own.
  chart?.remove();
  buildChart();
  drawBars();
  INDICATORS.forEach((_, i) => {
    compute(i);
    drawIndicator(i);
  });
  chart.timeScale().fitContent();
  writeResults();
  showCursor(undefined);
}

function showCursor(logical) {
  state.cursor = logical;
  const { bars } = state;
  const last = bars.close.length - 1;
  const bar = logical === undefined || logical === null ? last : Math.min(Math.max(Math.round(logical), 0), last);
  const cells = [
    ['bar', bars.dates ? bars.dates[bar] : String(bar + 1)],
    ...(bars.open ? [['open', formatDouble(bars.open[bar])]] : []),
    ['high', formatDouble(bars.high[bar])], ['low', formatDouble(bars.low[bar])],
    ['close', formatDouble(bars.close[bar])], ['volume', formatDouble(bars.volume[bar])],
    ...INDICATORS.map((indicator, i) => {
      const result = state.results[i];
      if (!(result instanceof Float64Array)) return [indicator.export, 'refused'];
      return [indicator.export, result[bar] === NO_VALUE ? '—' : formatDouble(result[bar])];
    }),
  ];
  $('#kq-cursor').replaceChildren(...cells.map(([name, value]) => {
    const cell = document.createElement('span');
    const label = document.createElement('b');
    label.textContent = `${name} `;
    cell.append(label, value);
    return cell;
  }));
}

// What `kq all` writes: the date and time columns, the inputs in the file's
// order, one column per export; warm-up bars empty. A refused export keeps
// its column, empty, as kq leaves it.
function csvText() {
  const { bars } = state;
  const inputs = Object.entries(bars.inputColumns).sort((a, b) => a[1] - b[1]);
  const header = [
    ...bars.carried.map(({ name }) => csvCell(name)),
    ...inputs.map(([, c]) => csvCell(bars.header[c])),
    ...INDICATORS.map((indicator) => indicator.export),
  ];
  const rows = [header.join(',')];
  for (let bar = 0; bar < bars.close.length; ++bar) {
    rows.push([
      ...bars.carried.map(({ cells }) => csvCell(cells[bar])),
      ...inputs.map(([name]) => formatDouble(bars[name][bar])),
      ...state.results.map((result) => {
        if (!(result instanceof Float64Array) || result[bar] === NO_VALUE) return '';
        return formatDouble(result[bar]);
      }),
    ].join(','));
  }
  return `${rows.join('\n')}\n`;
}

function download() {
  const blob = new Blob([csvText()], { type: 'text/csv' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `${state.bars.file.replace(/\.csv$/i, '')}-indicators.csv`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function buildControls() {
  const panel = $('#controls');
  INDICATORS.forEach((indicator, i) => {
    const card = document.createElement('fieldset');
    card.dataset.export = indicator.export;
    const legend = document.createElement('legend');
    legend.innerHTML = `<span class="swatch" style="background:${COLORS[i]}"></span>`;
    legend.append(`${indicator.title} `, Object.assign(document.createElement('code'), { textContent: indicator.export }));
    card.append(legend);
    for (const [name, value] of Object.entries(indicator.params)) {
      const label = document.createElement('label');
      const input = Object.assign(document.createElement('input'), { type: 'number', step: 1, value, name });
      input.dataset.param = name;
      input.addEventListener('input', () => {
        const number = Number(input.value);
        if (input.value.trim() === '') return;
        state.params[i][name] = number;
        recompute(i);
      });
      label.append(`${name} `, input);
      card.append(label);
    }
    const message = Object.assign(document.createElement('output'), { className: 'kq-message', hidden: true });
    card.append(message);
    panel.append(card);
  });
}

async function openFile(file) {
  const text = await file.text();
  try {
    showBars(readBars(file.name, text, $('#missing').value));
  } catch (error) {
    if (!(error instanceof BarFileError)) throw error;
    setStatus(error.message, true);
    document.body.dataset.computed = String(++state.computed);
  }
}

async function start() {
  buildControls();
  state.kq = await loadKqInds();
  const response = await fetch('msft.csv');
  showBars(readBars('msft.csv', await response.text()));
  $('#file').addEventListener('change', () => {
    const [file] = $('#file').files;
    if (file) openFile(file);
  });
  $('#missing').addEventListener('change', () => {
    const [file] = $('#file').files;
    if (file) openFile(file);
  });
  $('#download').addEventListener('click', download);
}

start().catch((error) => {
  setStatus(`the page could not start: ${error.message}`, true);
  throw error;
});
