// kq-inds: the kq_inds indicators compiled to WebAssembly. Each call of the
// default export loads a fresh module and returns the API bound to it.
import createKqIndsModule from './kq_inds_wasm.mjs';
import { INDICATORS as TABLE } from './table.js';

// The library's warm-up marker.
export const NO_VALUE = 3.4e38;

// The indicator table, frozen all the way down.
function frozen(value) {
  if (typeof value === 'object' && value !== null) Object.values(value).forEach(frozen);
  return Object.freeze(value);
}
export const INDICATORS = frozen(TABLE);

// Each function's defaults: its options, and the one value an int series
// gives every bar when it is left out.
export const DEFAULTS = frozen(Object.fromEntries(INDICATORS.map((indicator) => [indicator.function,
  Object.fromEntries([
    ...indicator.inputs.filter((input) => input.element === 'int').map((input) => [input.constantName, input.constant]),
    ...indicator.parameters.map((parameter) => [parameter.name, parameter.default]),
  ])])));

// A call the library refused: `message` is the library's own message.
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

  // Lays the series out in module memory (an int series as int32, the others
  // as float64), with the lists of their pointers and of the parameters that
  // the module's one entry reads, calls it and copies the output out. Every
  // block is freed on every path, so calls do not grow the heap.
  function call(indicator, inputs, size, parameters, raw) {
    const blocks = [];
    try {
      const alloc = (byteCount) => {
        const pointer = module._malloc(Math.max(byteCount, 8));
        if (pointer === 0) throw new RangeError(`${indicator.export}: no memory for ${size} bars`);
        blocks.push(pointer);
        return pointer;
      };
      const reals = [];
      let integers = 0;
      indicator.inputs.forEach((input, i) => {
        if (input.element === 'int') {
          integers = alloc(size * 4);
          module.HEAP32.set(inputs[i], integers / 4);
        } else {
          const pointer = alloc(size * 8);
          module.HEAPF64.set(inputs[i], pointer / 8);
          reals.push(pointer);
        }
      });
      const realList = alloc(reals.length * 4);
      module.HEAPU32.set(reals, realList / 4);
      const parameterList = alloc(parameters.length * 4);
      module.HEAP32.set(parameters, parameterList / 4);
      const out = alloc(size * 8);
      const refusal = module._kq_wasm_compute(indicator.ordinal, realList, integers, size, parameterList, out);
      // The message lives until the next call: read it now.
      if (refusal !== 0) throw new KqIndsError(module.UTF8ToString(refusal), indicator.export);
      // The heap views are renewed when memory grows: read them after the call.
      const result = new Float64Array(module.HEAPF64.buffer, out, size).slice();
      if (!raw) for (let i = 0; i < size; ++i) if (result[i] === NO_VALUE) result[i] = NaN;
      return result;
    } finally {
      for (const pointer of blocks) module._free(pointer);
    }
  }

  // An int series given as one number gives it to every bar; an omitted one
  // takes the table's constant.
  function intSeries(input, values, size) {
    const value = values === undefined ? input.constant : values;
    if (typeof value === 'number') return new Int32Array(size).fill(toInt(input.name, value));
    const ints = new Int32Array(value.length);
    for (let i = 0; i < value.length; ++i) ints[i] = toInt(`${input.name}[${i}]`, Number(value[i]));
    return ints;
  }

  // The function of one indicator: its series in the table's order, then the
  // options. The series and the parameters (the missing ones the table's
  // defaults) are checked before anything is copied or called.
  function bind(indicator) {
    const firstReal = indicator.inputs.findIndex((input) => input.element !== 'int');
    const fn = (...args) => {
      const options = args[indicator.inputs.length];
      indicator.inputs.forEach((input, i) => {
        const value = args[i];
        if (input.element === 'int' && (value === undefined || typeof value === 'number')) return;
        checkSeries(input.name, value);
      });
      const size = args[firstReal].length;
      const inputs = indicator.inputs.map((input, i) => (input.element === 'int' ? intSeries(input, args[i], size)
        : args[i]));
      sameLength(indicator.inputs.map((input) => input.name), inputs);
      const parameters = indicator.parameters.map(({ name, default: fallback }) => {
        const value = options?.[name];
        return toInt(name, value === undefined ? fallback : value);
      });
      return call(indicator, inputs, size, parameters, options?.raw);
    };
    return Object.defineProperty(fn, 'name', { value: indicator.function });
  }

  const api = {
    NO_VALUE,
    DEFAULTS,
    INDICATORS,
    KqIndsError,
    ...Object.fromEntries(INDICATORS.map((indicator) => [indicator.function, bind(indicator)])),

    // The module's heap in bytes, for callers that watch memory.
    heapBytes() {
      return module.HEAPU8.buffer.byteLength;
    },
  };
  return Object.freeze(api);
}
