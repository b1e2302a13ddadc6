// kq-inds: the kq_inds indicators compiled to WebAssembly. Each call of the
// default export loads a fresh module and returns the API bound to it.
import createKqIndsModule from './kq_inds_wasm.mjs';

// The library's warm-up marker.
export const NO_VALUE = 3.4e38;

// The defaults of the kq tool, so that a call without options shows what
// `kq all` shows.
export const DEFAULTS = Object.freeze({
  cmo: Object.freeze({ period: 14 }),
  dynamicCycleCmo: Object.freeze({ cycle: 20 }),
  demark: Object.freeze({ period: 14 }),
  mobility: Object.freeze({ period: 10, resolution: 20 }),
  reactivity: Object.freeze({ period: 14 }),
  redundantHaar: Object.freeze({ scale: 4, levels: 4 }),
  rwiHigh: Object.freeze({ period: 14 }),
  rwiLow: Object.freeze({ period: 14 }),
});

const LOG_FILE = '/kq_inds.txt';

// A call the library refused: `message` is its line from kq_inds.txt.
export class KqIndsError extends Error {
  constructor(message, exportName) {
    super(message);
    this.name = 'KqIndsError';
    this.export = exportName;
  }
}

function isSeries(values) {
  return Array.isArray(values) || (ArrayBuffer.isView(values) && !(values instanceof DataView));
}

function checkSeries(name, values) {
  if (!isSeries(values)) throw new TypeError(`${name} must be an array or a typed array`);
}

// A parameter goes to the library as a C int; anything else would be
// truncated or wrapped on the way.
function toInt(name, value) {
  if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647)
    throw new RangeError(`${name} must be a whole number that fits an int (got ${value})`);
  return value;
}

function option(options, defaults, key) {
  const value = options?.[key];
  return value === undefined ? defaults[key] : value;
}

function sameLength(names, series) {
  const size = series[0].length;
  series.forEach((values, i) => {
    if (values.length !== size)
      throw new RangeError(`${names[i]} has ${values.length} bars, ${names[0]} has ${size}`);
  });
  return size;
}

// The module fetches its .wasm beside itself, which a browser can do; Node's
// fetch cannot read a file: URL, so there the bytes are read from disk.
async function wasmBinaryUnderNode() {
  if (typeof process !== 'object' || typeof process.versions?.node !== 'string') return undefined;
  const { readFile } = await import('node:fs/promises');
  return readFile(new URL('./kq_inds_wasm.wasm', import.meta.url));
}

export default async function loadKqInds(moduleOptions = {}) {
  const options = { ...moduleOptions };
  if (options.wasmBinary === undefined && options.locateFile === undefined) {
    const binary = await wasmBinaryUnderNode();
    if (binary !== undefined) options.wasmBinary = binary;
  }
  const module = await createKqIndsModule(options);

  function readLog() {
    try {
      const text = module.FS.readFile(LOG_FILE, { encoding: 'utf8' });
      const line = text.split('\n')[0].replace(/\r$/, '');
      return line === '' ? 'no message (kq_inds.txt is empty)' : line;
    } catch {
      return null;
    }
  }

  // Copies the series into module memory (those named in `intNames` as
  // int32, the others as float64), calls `fn` with their pointers, the size,
  // the parameters and the output pointer, and copies the output out; every
  // block is freed on every path, so calls do not grow the heap.
  function call(exportName, fn, series, intNames, params, raw) {
    const size = Object.values(series)[0].length;
    const blocks = [];
    try {
      const alloc = (byteCount) => {
        const pointer = module._malloc(Math.max(byteCount, 8));
        if (pointer === 0) throw new RangeError(`${exportName}: no memory for ${size} bars`);
        blocks.push(pointer);
        return pointer;
      };
      const pointers = Object.entries(series).map(([name, values]) => {
        const isInt = intNames.includes(name);
        const pointer = alloc(size * (isInt ? 4 : 8));
        if (isInt) module.HEAP32.set(values, pointer / 4);
        else module.HEAPF64.set(values, pointer / 8);
        return pointer;
      });
      const out = alloc(size * 8);
      try {
        module.FS.unlink(LOG_FILE);
      } catch {
        // No earlier failure left a log.
      }
      fn(...pointers, size, ...params, out);
      const refusal = readLog();
      if (refusal !== null) throw new KqIndsError(refusal, exportName);
      // The heap views are renewed when memory grows: read them after the call.
      const result = new Float64Array(module.HEAPF64.buffer, out, size).slice();
      if (!raw) for (let i = 0; i < size; ++i) if (result[i] === NO_VALUE) result[i] = NaN;
      return result;
    } finally {
      for (const pointer of blocks) module._free(pointer);
    }
  }

  // Checks the series and the parameters (named in the export's order, the
  // missing ones taken from `defaults`) before anything is copied or called.
  function indicator(exportName, fn, series, defaults, options, intNames = []) {
    for (const [name, values] of Object.entries(series)) checkSeries(name, values);
    sameLength(Object.keys(series), Object.values(series));
    const params = Object.keys(defaults).map((name) => toInt(name, option(options, defaults, name)));
    return call(exportName, fn, series, intNames, params, options?.raw);
  }

  function cycleSeries(cycles, size) {
    if (typeof cycles === 'number') return new Int32Array(size).fill(toInt('cycles', cycles));
    checkSeries('cycles', cycles);
    const ints = new Int32Array(cycles.length);
    for (let i = 0; i < cycles.length; ++i) ints[i] = toInt(`cycles[${i}]`, Number(cycles[i]));
    return ints;
  }

  const api = {
    NO_VALUE,
    DEFAULTS,
    KqIndsError,

    cmo: (series, options) => indicator('kq_cmo', module._kq_wasm_cmo, { series }, DEFAULTS.cmo, options),

    dynamicCycleCmo(series, cycles = DEFAULTS.dynamicCycleCmo.cycle, options) {
      checkSeries('series', series);
      return indicator('kq_dCycleCmo', module._kq_wasm_dcyclecmo, { series, cycles: cycleSeries(cycles, series.length) },
        {}, options, ['cycles']);
    },

    demark: (high, low, options) =>
      indicator('kq_demark', module._kq_wasm_demark, { high, low }, DEFAULTS.demark, options),

    mobility: (high, low, close, options) =>
      indicator('kq_mo', module._kq_wasm_mo, { high, low, close }, DEFAULTS.mobility, options),

    reactivity: (high, low, third, options) =>
      indicator('kq_reactivity', module._kq_wasm_reactivity, { high, low, third }, DEFAULTS.reactivity, options),

    redundantHaar: (series, options) =>
      indicator('kq_redunhaar', module._kq_wasm_redunhaar, { series }, DEFAULTS.redundantHaar, options),

    rwiHigh: (high, low, options) =>
      indicator('kq_rwihi', module._kq_wasm_rwihi, { high, low }, DEFAULTS.rwiHigh, options),

    rwiLow: (high, low, options) =>
      indicator('kq_rwilo', module._kq_wasm_rwilo, { high, low }, DEFAULTS.rwiLow, options),

    // The module's heap in bytes, for callers that watch memory.
    heapBytes() {
      return module.HEAPU8.buffer.byteLength;
    },
  };
  return Object.freeze(api);
}
