// kq-inds: the kq_inds indicators compiled to WebAssembly. The default
// export loads the module once per call and returns the API bound to it.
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

  // Copies the inputs into module memory, calls, and copies the output out;
  // every block is freed on every path, so calls do not grow the heap.
  function call(exportName, fn, doubleInputs, intInputs, params, raw) {
    const size = (doubleInputs[0] ?? intInputs[0]).length;
    const bytes = Math.max(size, 1) * 8;
    const blocks = [];
    try {
      const alloc = (byteCount) => {
        const pointer = module._malloc(byteCount);
        if (pointer === 0) throw new RangeError(`${exportName}: no memory for ${size} bars`);
        blocks.push(pointer);
        return pointer;
      };
      const doubles = doubleInputs.map((values) => {
        const pointer = alloc(bytes);
        module.HEAPF64.set(values, pointer / 8);
        return pointer;
      });
      const ints = intInputs.map((values) => {
        const pointer = alloc(Math.max(size, 1) * 4);
        module.HEAP32.set(values, pointer / 4);
        return pointer;
      });
      const out = alloc(bytes);
      try {
        module.FS.unlink(LOG_FILE);
      } catch {
        // No earlier failure left a log.
      }
      fn(doubles, ints, size, params, out);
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

    cmo(series, options) {
      checkSeries('series', series);
      const period = toInt('period', option(options, DEFAULTS.cmo, 'period'));
      return call('kq_cmo', ([s], _, size, [p], out) => module._kq_wasm_cmo(s, size, p, out), [series], [],
        [period], options?.raw);
    },

    dynamicCycleCmo(series, cycles = DEFAULTS.dynamicCycleCmo.cycle, options) {
      checkSeries('series', series);
      const ints = cycleSeries(cycles, series.length);
      sameLength(['series', 'cycles'], [series, ints]);
      return call('kq_dCycleCmo', ([s], [c], size, _, out) => module._kq_wasm_dcyclecmo(s, c, size, out),
        [series], [ints], [], options?.raw);
    },

    demark(high, low, options) {
      checkSeries('high', high);
      checkSeries('low', low);
      sameLength(['high', 'low'], [high, low]);
      const period = toInt('period', option(options, DEFAULTS.demark, 'period'));
      return call('kq_demark', ([h, l], _, size, [p], out) => module._kq_wasm_demark(h, l, size, p, out),
        [high, low], [], [period], options?.raw);
    },

    mobility(high, low, close, options) {
      [['high', high], ['low', low], ['close', close]].forEach(([name, values]) => checkSeries(name, values));
      sameLength(['high', 'low', 'close'], [high, low, close]);
      const period = toInt('period', option(options, DEFAULTS.mobility, 'period'));
      const resolution = toInt('resolution', option(options, DEFAULTS.mobility, 'resolution'));
      return call('kq_mo', ([h, l, c], _, size, [p, r], out) => module._kq_wasm_mo(h, l, c, size, p, r, out),
        [high, low, close], [], [period, resolution], options?.raw);
    },

    reactivity(high, low, third, options) {
      [['high', high], ['low', low], ['third', third]].forEach(([name, values]) => checkSeries(name, values));
      sameLength(['high', 'low', 'third'], [high, low, third]);
      const period = toInt('period', option(options, DEFAULTS.reactivity, 'period'));
      return call('kq_reactivity', ([h, l, t], _, size, [p], out) => module._kq_wasm_reactivity(h, l, t, size, p, out),
        [high, low, third], [], [period], options?.raw);
    },

    redundantHaar(series, options) {
      checkSeries('series', series);
      const scale = toInt('scale', option(options, DEFAULTS.redundantHaar, 'scale'));
      const levels = toInt('levels', option(options, DEFAULTS.redundantHaar, 'levels'));
      return call('kq_redunhaar', ([s], _, size, [sc, lv], out) => module._kq_wasm_redunhaar(s, size, sc, lv, out),
        [series], [], [scale, levels], options?.raw);
    },

    rwiHigh(high, low, options) {
      checkSeries('high', high);
      checkSeries('low', low);
      sameLength(['high', 'low'], [high, low]);
      const period = toInt('period', option(options, DEFAULTS.rwiHigh, 'period'));
      return call('kq_rwihi', ([h, l], _, size, [p], out) => module._kq_wasm_rwihi(h, l, size, p, out),
        [high, low], [], [period], options?.raw);
    },

    rwiLow(high, low, options) {
      checkSeries('high', high);
      checkSeries('low', low);
      sameLength(['high', 'low'], [high, low]);
      const period = toInt('period', option(options, DEFAULTS.rwiLow, 'period'));
      return call('kq_rwilo', ([h, l], _, size, [p], out) => module._kq_wasm_rwilo(h, l, size, p, out),
        [high, low], [], [period], options?.raw);
    },

    // The module's heap in bytes, for callers that watch memory.
    heapBytes() {
      return module.HEAPU8.buffer.byteLength;
    },
  };
  return Object.freeze(api);
}
