// The chart page: bars as candles, every indicator in its own pane, each
// recomputed by the wasm library (in worker.js) as soon as a parameter
// changes.
import { CandlestickSeries, createChart } from 'lightweight-charts';
import { NO_VALUE } from 'kq-inds';

import { BarFileError, readBars } from './csv.js';
import { csvCell, formatDouble } from './format.js';
import { INDICATORS } from './indicators.js';
import { barPoints, strideFor, ValuesLine } from './lines.js';
import { candleData, decimalsFor } from './series.js';
import { barTimes, timeText } from './times.js';

// The candles get three times the height of an indicator's pane.
const CANDLE_PANE_STRETCH = 3;
const COLORS = ['#1f77b4', '#ff7f0e', '#2ca02c', '#d62728', '#9467bd', '#8c564b', '#e377c2', '#17becf'];

const $ = (selector) => document.querySelector(selector);
const isShown = (value) => value !== NO_VALUE && Number.isFinite(value);

const state = {
  bars: null,
  axis: null, // { times, kind, seconds } of the bars
  params: INDICATORS.map((indicator) => ({ ...indicator.params })),
  results: INDICATORS.map(() => null), // Float64Array with NO_VALUE, or { error }
  visible: INDICATORS.map(() => true),
  decimals: { prices: 2, volume: 0, results: INDICATORS.map(() => 2) },
  dirty: new Set(), // indicators whose parameters changed since they were computed
  scheduled: false, // an update is on its way
  computed: 0,
  cursor: undefined,
};

let chart = null;
let candles = null;
let lines = INDICATORS.map(() => null); // each indicator's series, and
let views = INDICATORS.map(() => null); // what draws it (ValuesLine)
let generation = 0;

function setStatus(text, isError = false) {
  const status = $('#kq-status');
  status.textContent = text;
  status.classList.toggle('error', isError);
}

// The end of an update, after results and status are written: tests wait
// for this count to move.
function markComputed() {
  document.body.dataset.computed = String(++state.computed);
}

function priceFormat(decimals) {
  return { type: 'price', precision: decimals, minMove: 10 ** -decimals };
}

function buildChart() {
  const { kind, seconds } = state.axis;
  const width = $('#chart').clientWidth || 1000;
  const label = (time) => timeText(kind, seconds, time);
  chart = createChart($('#chart'), {
    autoSize: true,
    layout: { background: { color: '#ffffff' }, textColor: '#222', panes: { separatorColor: '#ccc' } },
    grid: { vertLines: { color: '#f0f0f0' }, horzLines: { color: '#f0f0f0' } },
    crosshair: { mode: 0 },
    localization: { timeFormatter: label },
    timeScale: {
      rightOffset: 2,
      timeVisible: kind === 'intraday',
      secondsVisible: seconds,
      // Room for every bar of the file at once, however many; bars closer
      // than a pixel are drawn merged, or a large file would take seconds a frame.
      minBarSpacing: Math.min(0.5, width / (state.bars.close.length + 4) / 4),
      // Zoomed in, a few of the lines' points stay in view (lines.js).
      ...(strideFor(state.bars.close.length) > 1 ? { maxBarSpacing: width / (4 * strideFor(state.bars.close.length)) } : {}),
      enableConflation: true,
      ...(kind === 'bars' ? { tickMarkFormatter: (time) => String(time) } : {}),
    },
  });
  candles = chart.addSeries(CandlestickSeries, { priceLineVisible: false, priceFormat: priceFormat(state.decimals.prices) });
  candles.setData(candleData(state.axis.times, state.bars));
  chart.subscribeCrosshairMove((param) => showCursor(param.logical));
  // The bars in view, for tests: "from..to", logical indices.
  chart.timeScale().subscribeVisibleLogicalRangeChange((range) => {
    if (range) $('#chart').dataset.range = `${Math.round(range.from)}..${Math.round(range.to)}`;
  });
}

// The indicators' series, one pane each below the candles; a hidden pane
// keeps its series.
function addLines() {
  const stride = strideFor(state.axis.times.length);
  const points = barPoints(state.axis.times, stride);
  views = INDICATORS.map((indicator) => {
    const view = new ValuesLine(isShown, stride);
    // When a new result was first drawn, for tests: "export@time", the
    // time as performance.now() gives it.
    view.onDrawn = () => { $('#chart').dataset.drawn = `${indicator.export}@${performance.now()}`; };
    return view;
  });
  lines = INDICATORS.map((indicator, i) => {
    const line = chart.addCustomSeries(views[i], {
      color: COLORS[i], lineWidth: 1.5, priceLineVisible: false, lastValueVisible: false,
      priceFormat: priceFormat(state.decimals.results[i]),
      autoscaleInfoProvider: () => {
        const range = chart.timeScale().getVisibleLogicalRange();
        return range && views[i].range(range.from, range.to);
      },
    }, i + 1);
    line.setData(points);
    return line;
  });
  chart.panes().forEach((pane, i) => pane.setStretchFactor(i === 0 ? CANDLE_PANE_STRETCH : 1));
  showPanes();
}

function showPanes() {
  chart.panes().slice(1).forEach((pane, i) => pane.setVisible(state.visible[i]));
  $('#chart').dataset.panes = String(chart.panes().filter((pane) => pane.visible()).length);
}

// Swaps the indicator's result into its line and has it drawn again.
function drawIndicator(i) {
  const result = state.results[i];
  const values = result instanceof Float64Array ? result : null;
  if (values) state.decimals.results[i] = decimalsFor(values, isShown);
  if (!views[i]) return;
  views[i].values = values;
  lines[i].applyOptions({ priceFormat: priceFormat(state.decimals.results[i]), generation: ++generation });
}

// The worker's answers. Each request has an id, and is answered with its
// result, then with its text for tests. Only an indicator's latest request
// counts, and a new file drops every request before it. An indicator is
// asked again only once its request under way has its result: keys typed
// meanwhile wait, and cost one computation, of their last value. An update
// (a batch of requests) ends once all its answers are in and published.
let worker = null;
let nextId = 0;
const latest = INDICATORS.map(() => 0); // each indicator's latest request
const underWay = INDICATORS.map(() => false); // a request whose result is still to come
const waiting = new Set(); // indicators changed while their request was under way
const batches = new Map(); // id -> { ids not yet published, done }

function send(index, batch) {
  const id = ++nextId;
  latest[index] = id;
  underWay[index] = true;
  batch.ids.add(id);
  batches.set(id, batch);
  worker.postMessage({ id, index, params: { ...state.params[index] } });
}

function request(indices, done = () => {}) {
  const batch = { ids: new Set(), done };
  for (const index of indices) {
    if (underWay[index]) waiting.add(index);
    else send(index, batch);
  }
}

function answered({ data }) {
  const { id } = data;
  const index = latest.indexOf(id);
  const batch = batches.get(id);
  if ('text' in data) {
    batches.delete(id);
    if (index < 0) return; // replaced: the request that replaced it ends the update
    $(`#kq-results pre[data-export="${INDICATORS[index].export}"]`).textContent = data.text;
    batch.ids.delete(id);
    if (batch.ids.size === 0) {
      batch.done();
      markComputed();
    }
    return;
  }
  if (index < 0) return;
  underWay[index] = false;
  if (waiting.delete(index)) {
    // Stale already: ask again, in the same update.
    batch.ids.delete(id);
    send(index, batch);
    return;
  }
  state.results[index] = data.error === undefined ? data.result : { error: data.error };
  const message = $(`[data-export="${INDICATORS[index].export}"] .kq-message`);
  message.textContent = data.error ?? '';
  message.hidden = data.error === undefined;
  drawIndicator(index);
  writeStatus();
  showCursor(state.cursor);
}

function writeStatus() {
  const refusals = INDICATORS.flatMap((indicator, i) => {
    const { error } = state.results[i] ?? {};
    return error === undefined ? [] : [`${indicator.export}: ${error}`];
  });
  if (refusals.length) setStatus(refusals.join(' · '), true);
  else setStatus(`${state.bars.file}: ${state.bars.close.length} bars`);
}

// Parameter changes are put together until the page's next task (not the
// next frame, which would add up to a frame's wait to every key): keys that
// come at once cost one computation, of their last value.
const updates = new MessageChannel();
updates.port1.onmessage = () => {
  state.scheduled = false;
  const changed = [...state.dirty];
  state.dirty.clear();
  if (state.bars) request(changed);
};

function scheduleRecompute(i) {
  state.dirty.add(i);
  if (state.scheduled) return;
  state.scheduled = true;
  updates.port2.postMessage(null);
}

function clearView() {
  chart?.remove();
  chart = null;
  delete $('#chart').dataset.range;
  delete $('#chart').dataset.panes;
  candles = null;
  lines = INDICATORS.map(() => null);
  views = INDICATORS.map(() => null);
  state.bars = null;
  state.axis = null;
  state.results = INDICATORS.map(() => null);
  latest.fill(0);
  underWay.fill(false);
  waiting.clear();
  for (const pre of document.querySelectorAll('#kq-results pre')) pre.textContent = '';
  $('#kq-cursor').replaceChildren();
  $('#download').disabled = true;
  $('#fit').disabled = true;
}

function showBars(bars) {
  // A chart keeps the kind of time it was first given (days, date-times or
  // bar numbers), so each file gets a chart of its own.
  clearView();
  state.bars = bars;
  state.axis = barTimes(bars);
  state.decimals.prices = Math.max(decimalsFor(bars.close), decimalsFor(bars.high), decimalsFor(bars.low));
  state.decimals.volume = decimalsFor(bars.volume);
  buildChart();
  addLines();
  chart.timeScale().fitContent();
  $('#download').disabled = false;
  $('#fit').disabled = false;
  setStatus(`${bars.file}: computing…`);
  showCursor(undefined);
  state.dirty.clear();
  const { close, high, low, volume } = bars;
  worker.postMessage({ bars: { close, high, low, volume } });
  request(INDICATORS.map((_, i) => i), () => {
    // Again, now that the price scales are as wide as the results make them.
    chart.timeScale().fitContent();
    document.body.dataset.ready = '1';
  });
}

function number(value, decimals) {
  if (Number.isNaN(value)) return 'NaN';
  if (!Number.isFinite(value)) return value > 0 ? 'inf' : '-inf';
  return value.toFixed(decimals);
}

function showCursor(logical) {
  state.cursor = logical;
  const { bars } = state;
  if (!bars) return;
  const last = bars.close.length - 1;
  const bar = logical === undefined || logical === null ? last : Math.min(Math.max(Math.round(logical), 0), last);
  const { prices, volume, results } = state.decimals;
  const cells = [
    ['bar', timeText(state.axis.kind, state.axis.seconds, state.axis.times[bar])],
    ...(bars.open ? [['open', number(bars.open[bar], prices)]] : []),
    ['high', number(bars.high[bar], prices)], ['low', number(bars.low[bar], prices)],
    ['close', number(bars.close[bar], prices)], ['volume', number(bars.volume[bar], volume)],
    ...INDICATORS.map((indicator, i) => {
      const result = state.results[i];
      if (result === null) return [indicator.export, '…'];
      if (!(result instanceof Float64Array)) return [indicator.export, 'refused'];
      return [indicator.export, result[bar] === NO_VALUE ? '—' : number(result[bar], results[i])];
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

// What `kq all` writes: every column of the file as it stands, then one
// column per export; warm-up bars empty. A refused export keeps its column,
// empty, as kq leaves it.
function csvText() {
  const { bars } = state;
  const header = [...bars.header.map(csvCell), ...INDICATORS.map((indicator) => indicator.export)];
  const rows = [header.join(',')];
  for (let bar = 0; bar < bars.close.length; ++bar) {
    rows.push([
      ...bars.cells[bar].map(csvCell),
      ...state.results.map((result) => {
        if (!(result instanceof Float64Array) || result[bar] === NO_VALUE) return '';
        return formatDouble(result[bar]);
      }),
    ].join(','));
  }
  return `${rows.join('\n')}\n`;
}

function download() {
  if (!state.bars) return;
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
    const shown = Object.assign(document.createElement('input'), { type: 'checkbox', checked: true, title: 'show its pane' });
    shown.dataset.show = indicator.export;
    shown.addEventListener('change', () => {
      state.visible[i] = shown.checked;
      if (chart) showPanes();
    });
    legend.append(shown, Object.assign(document.createElement('span'), { className: 'swatch' }));
    legend.lastChild.style.background = COLORS[i];
    legend.append(`${indicator.title} `, Object.assign(document.createElement('code'), { textContent: indicator.export }));
    card.append(legend);
    for (const [name, value] of Object.entries(indicator.params)) {
      const label = document.createElement('label');
      const input = Object.assign(document.createElement('input'), { type: 'number', step: 1, value, name });
      input.dataset.param = name;
      input.addEventListener('input', () => {
        if (input.value.trim() === '') return;
        state.params[i][name] = Number(input.value);
        scheduleRecompute(i);
      });
      label.append(`${name} `, input);
      card.append(label);
    }
    const message = Object.assign(document.createElement('output'), { className: 'kq-message', hidden: true });
    card.append(message);
    panel.append(card);
    const pre = document.createElement('pre');
    pre.dataset.export = indicator.export;
    $('#kq-results').append(pre);
  });
}

async function openFile(file) {
  const text = await file.text();
  let bars;
  try {
    bars = readBars(file.name, text, $('#missing').value);
  } catch (error) {
    if (!(error instanceof BarFileError)) throw error;
    // Nothing of the file shown before may pass for this one's.
    clearView();
    setStatus(error.message, true);
    markComputed();
    return;
  }
  showBars(bars);
}

async function start() {
  buildControls();
  $('#download').disabled = true;
  $('#fit').disabled = true;
  worker = new Worker('worker.js', { type: 'module' });
  worker.onmessage = answered;
  worker.onerror = (error) => setStatus(`the page's computations stopped: ${error.message}`, true);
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
  $('#fit').addEventListener('click', () => chart?.timeScale().fitContent());
}

start().catch((error) => {
  setStatus(`the page could not start: ${error.message}`, true);
  throw error;
});
