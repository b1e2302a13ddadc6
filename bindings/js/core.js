// What every entry of kq-inds shares: the table, the checks of the
// arguments and the calls into the WebAssembly module. The entries differ
// only in how they get the module's bytes (index.js carries them, node.js
// reads the .wasm beside it).
import createKqIndsModule from './kq_inds_wasm.mjs';
import { INDICATORS as TABLE } from './table.js';

// The library's warm-up marker.
export const NO_VALUE = 3.4e38;

const INT_MIN = -2147483648;
const INT_MAX = 2147483647;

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

// A value as a message shows it: short, and telling its type.
function shown(value) {
  if (typeof value === 'string') return `the string ${JSON.stringify(value.length > 24 ? `${value.slice(0, 24)}…` : value)}`;
  if (typeof value === 'number') return Object.is(value, -0) ? '-0' : String(value);
  if (typeof value === 'bigint') return `the bigint ${value}n`;
  if (value === null || value === undefined || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return `an array of ${value.length}`;
  if (typeof value === 'function') return 'a function';
  return `${value.constructor?.name ?? 'an object'}`.replace(/^Object$/, 'an object');
}

function isSeries(values) {
  return Array.isArray(values) || (ArrayBuffer.isView(values) && !(values instanceof DataView));
}

const isBigIntArray = (values) => values instanceof BigInt64Array || values instanceof BigUint64Array;

// A series of doubles: an array of numbers (NaN and the infinities are
// numbers; null, undefined and strings are not) or a typed array of numbers.
function checkReals(fn, name, values) {
  if (!isSeries(values) || isBigIntArray(values))
    throw new TypeError(`${fn}: ${name} must be an array or a typed array of numbers, got ${shown(values)}`);
  if (!Array.isArray(values)) return;
  for (let i = 0; i < values.length; ++i) {
    if (typeof values[i] !== 'number') throw new TypeError(`${fn}: ${name}[${i}] must be a number, got ${shown(values[i])}`);
  }
}

// One value of an int series or an option: a number (else TypeError) that
// is a whole number (else RangeError).
function wholeNumber(fn, what, value) {
  if (typeof value !== 'number') throw new TypeError(`${fn}: ${what} must be a number, got ${shown(value)}`);
  if (!Number.isInteger(value)) throw new RangeError(`${fn}: ${what} must be a whole number, got ${shown(value)}`);
  return value;
}

// A whole number within [min, max] (else RangeError); `maxText` says the
// upper bound in the message, "" for none but a C int's.
function inRange(fn, what, value, min, max, maxText) {
  if (value >= min && value <= max) return value;
  let range;
  if (max < min) range = `at least ${min} and at most ${maxText}, which no value is`;
  else if (maxText === '') range = value > INT_MAX ? `from ${min} to ${INT_MAX} (a 32-bit int)` : `${min} or more`;
  else range = `from ${min} to ${maxText}`;
  throw new RangeError(`${fn}: ${what} must be ${range}, got ${shown(value)}`);
}

// An int series: one number for every bar, or one per bar, each a whole
// number from the table's smallest value up.
function intSeries(fn, input, values, size) {
  const min = input.min ?? INT_MIN;
  if (values === undefined) values = input.constant;
  if (typeof values !== 'object' || values === null) {
    const value = inRange(fn, input.name, wholeNumber(fn, input.name, values), min, INT_MAX, '');
    return new Int32Array(size).fill(value);
  }
  if (!isSeries(values) || isBigIntArray(values))
    throw new TypeError(`${fn}: ${input.name} must be a number, an array or a typed array of numbers, got ${shown(values)}`);
  const ints = new Int32Array(values.length);
  for (let i = 0; i < values.length; ++i) {
    const what = `${input.name}[${i}]`;
    ints[i] = inRange(fn, what, wholeNumber(fn, what, values[i]), min, INT_MAX, '');
  }
  return ints;
}

// The options object: only the indicator's parameters and `raw`, each a
// number (a boolean for `raw`).
function readOptions(fn, indicator, options) {
  const names = [...indicator.parameters.map(({ name }) => name), 'raw'];
  const example = indicator.parameters.length
    ? `{ ${indicator.parameters.map((p) => `${p.name}: ${p.default}`).join(', ')} }` : '{ raw: true }';
  if (options === undefined) return {};
  if (typeof options !== 'object' || options === null || Array.isArray(options) || ArrayBuffer.isView(options))
    throw new TypeError(`${fn}: options must be an object such as ${example}, got ${shown(options)}`);
  for (const key of Object.keys(options)) {
    if (!names.includes(key)) throw new TypeError(`${fn}: unknown option ${key} (the options are ${names.join(', ')})`);
  }
  if (options.raw !== undefined && typeof options.raw !== 'boolean')
    throw new TypeError(`${fn}: option raw must be a boolean, got ${shown(options.raw)}`);
  return options;
}

// The parameters as the module takes them, each checked against the
// table's range: its `min`, and its `max` or the bound that the call sets
// (size - 1, another option). Bounds that need bars are left for calls that
// have some.
function readParameters(fn, indicator, options, size) {
  const values = {};
  for (const { name, default: fallback } of indicator.parameters) {
    const value = options[name] === undefined ? fallback : options[name];
    if (typeof value !== 'number') throw new TypeError(`${fn}: option ${name} must be a number, got ${shown(value)}`);
    values[name] = wholeNumber(fn, name, value);
  }
  for (const { name, min, max, maxExpression } of indicator.parameters) {
    let upper = max ?? INT_MAX;
    let upperText = max === null ? '' : String(max);
    if (max === null && maxExpression === 'size - 1') {
      if (size === 0) continue;
      upper = size - 1;
      upperText = `${upper} (size - 1)`;
    } else if (max === null && maxExpression !== '') {
      upper = values[maxExpression];
      upperText = `${upper} (${maxExpression})`;
    }
    inRange(fn, name, values[name], min, upper, upperText);
  }
  return indicator.parameters.map(({ name }) => values[name]);
}

// Makes the package's default export for one way of getting the module's
// bytes. The module is compiled once, on the first call; every call then
// instantiates it with a memory of its own.
export function makeLoadKqInds(wasmBytes) {
  let compiled = null;

  return async function loadKqInds(...args) {
    if (args.length > 0) throw new TypeError(`loadKqInds takes no arguments, got ${args.length}`);
    if (compiled === null) {
      compiled = Promise.resolve().then(wasmBytes).then((bytes) => WebAssembly.compile(bytes));
      // A failure is not kept: the next call tries again.
      compiled.catch(() => { compiled = null; });
    }
    const wasmModule = await compiled;
    let failed;
    const failure = new Promise((_, reject) => { failed = reject; });
    let module = await Promise.race([failure, createKqIndsModule({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule), failed);
        return {};
      },
    })]);
    return bindApi(() => {
      if (module === null) throw new Error('kq-inds: this instance was disposed');
      return module;
    }, () => { module = null; });
  };
}

function bindApi(moduleOf, release) {
  // Lays the series out in module memory (an int series as int32, the others
  // as float64), with the lists of their pointers and of the parameters that
  // the module's one entry reads, calls it and copies the output out. Every
  // block is freed on every path, so calls do not grow the heap.
  function call(indicator, inputs, size, parameters, raw) {
    const module = moduleOf();
    const blocks = [];
    try {
      const alloc = (byteCount) => {
        const pointer = module._malloc(Math.max(byteCount, 8));
        if (pointer === 0) throw new RangeError(`${indicator.function}: no memory for ${size} bars`);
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

  // The function of one indicator: its series in the table's order, then the
  // options. Everything is checked before anything is copied or called: the
  // series and options for their types, then lengths and ranges.
  function bind(indicator) {
    const fn = indicator.function;
    const arity = indicator.inputs.length + 1;
    const firstReal = indicator.inputs.findIndex((input) => input.element !== 'int');
    const checkedCall = (...args) => {
      moduleOf();
      if (args.length > arity) {
        const names = [...indicator.inputs.map(({ name }) => name), 'options'].join(', ');
        throw new TypeError(`${fn} takes at most ${arity} arguments (${names}), got ${args.length}`);
      }
      indicator.inputs.forEach((input, i) => {
        if (input.element !== 'int') checkReals(fn, input.name, args[i]);
      });
      const options = readOptions(fn, indicator, args[indicator.inputs.length]);
      const size = args[firstReal].length;
      const inputs = indicator.inputs.map((input, i) => (input.element === 'int' ? intSeries(fn, input, args[i], size)
        : args[i]));
      inputs.forEach((values, i) => {
        if (values.length !== size) {
          const [first, other] = [indicator.inputs[firstReal].name, indicator.inputs[i].name];
          throw new RangeError(`${fn}: ${other} has ${values.length} bars, ${first} has ${size}`);
        }
      });
      if (size > 0 && indicator.sizeMin !== null && size < indicator.sizeMin)
        throw new RangeError(`${fn}: needs ${indicator.sizeMin} bars or more, got ${size}`);
      const parameters = readParameters(fn, indicator, options, size);
      if (size === 0) return new Float64Array(0);
      return call(indicator, inputs, size, parameters, options.raw);
    };
    return Object.defineProperty(checkedCall, 'name', { value: fn });
  }

  const api = {
    NO_VALUE,
    DEFAULTS,
    INDICATORS,
    KqIndsError,
    ...Object.fromEntries(INDICATORS.map((indicator) => [indicator.function, bind(indicator)])),

    // The module's heap in bytes, for callers that watch memory.
    heapBytes() {
      return moduleOf().HEAPU8.buffer.byteLength;
    },

    // Lets the instance's memory go; every later call throws. Calling it
    // again does nothing.
    dispose() {
      release();
    },
  };
  if (typeof Symbol.dispose === 'symbol') api[Symbol.dispose] = api.dispose;
  return Object.freeze(api);
}
