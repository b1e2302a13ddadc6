import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it, before } from 'node:test';

import { pathToFileURL } from 'node:url';

import {
  bitsOf, dataDir, firstDifference, kqRefusal, loadPackage, nativeKq, packageDir, parseDouble, parseKqCsv, runKq, writeTempCsv,
} from '../testing/native.js';

let pkg;
let kq;
before(async () => {
  pkg = await loadPackage();
  kq = await pkg.default();
});

// Each kq command beside the package call that computes the same column,
// fed the input columns kq printed (the doubles it read).
const commands = {
  cmo: { column: 'kq_cmo', call: (k, c, o) => k.cmo(c.close, o) },
  // kq's --cycle is the one cycle of every bar; left out, the package's default.
  dcyclecmo: { column: 'kq_dCycleCmo', call: (k, c, { cycle, ...o }) => k.dynamicCycleCmo(c.close, cycle, o) },
  demark: { column: 'kq_demark', call: (k, c, o) => k.demark(c.high, c.low, o) },
  mo: { column: 'kq_mo', call: (k, c, o) => k.mobility(c.high, c.low, c.close, o) },
  reactivity: { column: 'kq_reactivity', call: (k, c, o) => k.reactivity(c.high, c.low, c.volume, o) },
  redunhaar: { column: 'kq_redunhaar', call: (k, c, o) => k.redundantHaar(c.close, o) },
  rwihi: { column: 'kq_rwihi', call: (k, c, o) => k.rwiHigh(c.high, c.low, o) },
  rwilo: { column: 'kq_rwilo', call: (k, c, o) => k.rwiLow(c.high, c.low, o) },
};

function kqArgs(command, file, options) {
  // The awkward bars write NaN as "nan", which kq reads as a missing cell.
  const args = [command, file, '--raw', '--missing', 'nan'];
  for (const [name, value] of Object.entries(options)) args.push(`--${name}`, String(value));
  return args;
}

function assertSameBits(actual, expected, what) {
  const at = firstDifference(actual, expected);
  assert.equal(at, -1, `${what}: slot ${at} is ${actual[at]} (0x${bitsOf(actual[at]).toString(16)}), `
    + `native ${expected[at]} (0x${bitsOf(expected[at]).toString(16)})`);
}

// Either both sides compute the same bits, or both refuse with one message.
function assertAsNative(command, file, options = {}) {
  const { column, call } = commands[command];
  const args = kqArgs(command, file, options);
  const refusal = kqRefusal(args);
  if (refusal.status === 2) {
    const columns = runKqInputs(file);
    assert.throws(() => call(kq, columns, { ...options, raw: true }),
      (e) => e instanceof pkg.KqIndsError && e.message === refusal.message && e.export === refusal.exportName,
      `${args.join(' ')}: native refuses with "${refusal.message}"`);
    return;
  }
  assert.equal(refusal.status, 0, `${args.join(' ')} exits with ${refusal.status}`);
  const native = runKq(args);
  assertSameBits(call(kq, native, { ...options, raw: true }), native[column], args.join(' '));
}

// The input columns of a plain file (no quotes, no blanks), as kq reads them.
function runKqInputs(file) {
  const columns = parseKqCsv(readFileSync(file, 'utf8'));
  for (const name of ['high', 'low', 'close', 'volume']) columns[name] = columns[name].map(parseDouble);
  return columns;
}

// A random walk with the values that tell arithmetic forms apart: NaN, the
// infinities, negative zero, ties and flat stretches.
function awkwardBars(count) {
  let state = 12345;
  const random = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 2 ** 32;
  };
  const lines = ['date,high,low,close,volume'];
  let close = 50;
  for (let i = 0; i < count; ++i) {
    close += random() < 0.1 ? 0 : (random() - 0.5) * 2;
    let high = close + random();
    let low = close - random();
    let volume = Math.round(1000 + random() * 5000);
    const pick = random();
    if (pick < 0.01) high = NaN;
    else if (pick < 0.02) low = -Infinity;
    else if (pick < 0.03) volume = 0;
    else if (pick < 0.04) high = Infinity;
    else if (pick < 0.05) volume = -0;
    else if (pick < 0.055) high = 1e300;
    const text = (x) => (Number.isNaN(x) ? 'nan' : x === Infinity ? 'inf' : x === -Infinity ? '-inf'
      : Object.is(x, -0) ? '-0' : String(x));
    lines.push(`d${i},${text(high)},${text(low)},${text(close)},${text(volume)}`);
  }
  return `${lines.join('\n')}\n`;
}

describe('the bundled files, bit for bit as the native library', () => {
  for (const name of ['msft.csv', 'ttrc.csv']) {
    it(`kq all ${name}`, () => {
      const native = runKq(['all', join(dataDir, name), '--raw']);
      for (const { column, call } of Object.values(commands))
        assertSameBits(call(kq, native, { raw: true }), native[column], `${name} ${column}`);
    });
  }

  const variants = [
    ['cmo', { period: 1 }], ['cmo', { period: 9 }], ['cmo', { period: 200 }],
    ['dcyclecmo', { cycle: 2 }], ['dcyclecmo', { cycle: 28 }], ['dcyclecmo', { cycle: 101 }],
    ['demark', { period: 3 }], ['demark', { period: 60 }],
    ['mo', { period: 5, resolution: 3 }], ['mo', { period: 30, resolution: 50 }],
    ['reactivity', { period: 1 }], ['reactivity', { period: 40 }],
    ['redunhaar', { scale: 0, levels: 1 }], ['redunhaar', { scale: 2, levels: 5 }], ['redunhaar', { scale: 16, levels: 16 }],
    ['rwihi', { period: 1 }], ['rwihi', { period: 33 }], ['rwilo', { period: 2 }], ['rwilo', { period: 33 }],
  ];
  it('other parameters', () => {
    for (const [command, options] of variants) assertAsNative(command, join(dataDir, 'ttrc.csv'), options);
  });

  it('bars with NaN, infinities, zeros and flat stretches', () => {
    const file = writeTempCsv('awkward.csv', awkwardBars(3000));
    for (const [command, options] of [...variants, ...Object.keys(commands).map((c) => [c, {}])])
      assertAsNative(command, file, options);
  });

  it('every window length from 1 to 40, where the sweeps change shape', () => {
    const file = writeTempCsv('awkward.csv', awkwardBars(500));
    for (let period = 1; period <= 40; ++period) {
      for (const command of ['cmo', 'demark', 'reactivity', 'rwihi', 'rwilo']) assertAsNative(command, file, { period });
      assertAsNative('dcyclecmo', file, { cycle: period + 1 });
    }
  });
});

describe('warm-up', () => {
  it('is NaN where the library writes NO_VALUE, and NO_VALUE with raw', () => {
    const c = runKq(['all', join(dataDir, 'msft.csv'), '--raw']);
    for (const [command, { call }] of Object.entries(commands)) {
      const raw = call(kq, c, { raw: true });
      const shown = call(kq, c, {});
      assert.ok(raw instanceof Float64Array && shown instanceof Float64Array);
      for (let i = 0; i < raw.length; ++i) {
        if (raw[i] === pkg.NO_VALUE) assert.ok(Number.isNaN(shown[i]), `${command} slot ${i}`);
        else assert.equal(bitsOf(shown[i]), bitsOf(raw[i]), `${command} slot ${i}`);
      }
    }
    const cmo = kq.cmo(c.close, { period: 14 });
    assert.deepEqual([...cmo.slice(0, 15)].map(Number.isNaN), [...Array(14).fill(true), false]);
    assert.equal(bitsOf(pkg.NO_VALUE), 0x47eff933c78cdfadn);
  });

  it('the defaults are those of kq all', () => {
    const c = runKq(['all', join(dataDir, 'msft.csv'), '--raw']);
    for (const { column, call } of Object.values(commands))
      assertSameBits(call(kq, c, { raw: true }), c[column], column);
  });
});

// A file of the first `count` bars of msft.csv.
function firstBars(count) {
  const lines = readFileSync(join(dataDir, 'msft.csv'), 'utf8').trimEnd().split('\n');
  return writeTempCsv(`first-${count}.csv`, `${lines.slice(0, count + 1).join('\n')}\n`);
}

const commandOf = (indicator) => Object.keys(commands).find((c) => commands[c].column === indicator.export);

describe('the ranges of the table', () => {
  // Each bound of each range, and the value past it: at the bound the call
  // computes what kq computes; past it kq refuses, and the package throws a
  // RangeError that names the option before the library is called.
  function bounds() {
    const file = join(dataDir, 'msft.csv');
    const size = runKqInputs(file).close.length;
    const cases = [];
    for (const indicator of pkg.INDICATORS) {
      const command = commandOf(indicator);
      // The other options at their smallest, so that only the one tried is at fault.
      const least = Object.fromEntries(indicator.parameters.map((p) => [p.name, p.min]));
      for (const p of indicator.parameters) {
        const at = (value, more = {}) => ({ ...least, ...more, [p.name]: value });
        cases.push([command, file, at(p.min), at(p.min - 1), p.name]);
        if (p.max !== null) cases.push([command, file, at(p.max), at(p.max + 1), p.name]);
        else if (p.maxExpression === 'size - 1') cases.push([command, file, at(size - 1), at(size), p.name]);
        else if (p.maxExpression !== '') {
          const other = { [p.maxExpression]: pkg.DEFAULTS[indicator.function][p.maxExpression] };
          cases.push([command, file, at(other[p.maxExpression], other), at(other[p.maxExpression] + 1, other), p.name]);
        }
      }
      for (const input of indicator.inputs.filter((i) => i.element === 'int'))
        cases.push([command, file, { [input.constantName]: input.min }, { [input.constantName]: input.min - 1 }, input.name]);
      if (indicator.sizeMin !== null && indicator.sizeMin > 1) {
        cases.push([command, firstBars(indicator.sizeMin), least, null, 'bars']);
        cases.push([command, firstBars(indicator.sizeMin - 1), null, least, 'bars']);
      }
    }
    return cases;
  }

  it('are the core\'s: the bound computes as kq, one past it is a RangeError where kq refuses', () => {
    for (const [command, file, inside, outside, name] of bounds()) {
      if (inside) assertAsNative(command, file, inside);
      if (!outside) continue;
      const what = `${command} ${JSON.stringify(outside)} on ${file}`;
      assert.equal(kqRefusal(kqArgs(command, file, outside)).status, 2, `kq refuses ${what}`);
      const c = runKqInputs(file);
      const { cycle, ...options } = outside;
      const call = command === 'dcyclecmo' ? () => kq.dynamicCycleCmo(c.close, cycle, options)
        : () => commands[command].call(kq, c, options);
      const naming = name === 'bars' ? /needs \d+ bars or more/ : new RegExp(`: ${name} must be `);
      assert.throws(call, (e) => e instanceof RangeError && naming.test(e.message), what);
    }
  });

  it('hold for each bar of an int series', () => {
    const close = runKqInputs(join(dataDir, 'msft.csv')).close;
    const cycles = close.map(() => 20);
    cycles[200] = 1;
    assert.throws(() => kq.dynamicCycleCmo(close, cycles), { name: 'RangeError', message: /cycles\[200\] must be 2 or more, got 1/ });
  });
});

describe('refusals', () => {
  const file = join(dataDir, 'msft.csv');

  // Bars that the calls refuse at some bar or on their values, which no
  // range check can tell beforehand. (The one formatted message, the Mobility
  // Oscillator's CPFD guard, is reached by no input.)
  function barsFile(rows) {
    const lines = rows.map(([high, low, close], i) => `d${i},${high},${low},${close},1000`);
    return writeTempCsv('refused.csv', `date,high,low,close,volume\n${lines.join('\n')}\n`);
  }
  const walk = Array.from({ length: 30 }, (_, i) => [101 + (i % 7), 99 - (i % 5), 100 + (i % 3)]);
  const dataRefusals = [
    ['flat bars', Array.from({ length: 30 }, () => [100, 100, 100]), 'mo', {}],
    ['a high below its low', walk.map((bar, i) => (i === 20 ? [90, 110, 100] : bar)), 'mo', {}],
    ['a NaN close', walk.map((bar, i) => (i === 25 ? [bar[0], bar[1], 'nan'] : bar)), 'mo', {}],
    ['a close above every high', walk.map((bar, i) => (i === 25 ? [bar[0], bar[1], 1000] : bar)), 'mo', {}],
  ];
  it('throw KqIndsError with the core\'s message, as kq reports it', () => {
    for (const [what, rows, command, options] of dataRefusals) {
      const refused = barsFile(rows);
      assert.equal(kqRefusal(kqArgs(command, refused, options)).status, 2, `kq ${command} on ${what}`);
      assertAsNative(command, refused, options);
    }
  });

  it('leave no trace: the next good call returns values', () => {
    const c = runKqInputs(barsFile(dataRefusals[0][1]));
    assert.throws(() => kq.mobility(c.high, c.low, c.close), pkg.KqIndsError);
    assert.ok(Number.isFinite(kq.cmo(runKqInputs(file).close, { period: 5 })[10]));
  });

  it('each carry their own message: none is left from the call before', () => {
    const cases = dataRefusals.map(([, rows]) => {
      const refused = barsFile(rows);
      return [runKqInputs(refused), kqRefusal(kqArgs('mo', refused, {})).message];
    });
    const good = runKqInputs(file);
    for (let round = 0; round < 2; ++round) {
      for (const [c, message] of cases) {
        assert.throws(() => kq.mobility(c.high, c.low, c.close), { message });
        assert.ok(kq.cmo(good.close) instanceof Float64Array);
      }
    }
  });

  it('an allocation the module cannot make is a refusal too, and the module goes on', () => {
    const c = runKqInputs(file);
    const heap = kq.heapBytes();
    assert.throws(() => kq.mobility(c.high, c.low, c.close, { resolution: 2 ** 28 - 2 }),
      (e) => e instanceof pkg.KqIndsError && e.export === 'kq_mo' && / Memory Allocation Error$/.test(e.message));
    assert.equal(kq.heapBytes(), heap);
    assertSameBits(kq.mobility(c.high, c.low, c.close, { raw: true }), runKq(['mo', file, '--raw']).kq_mo, 'kq_mo after');
  });
});

describe('the module', () => {
  it('has no file system, and knows no log file', async () => {
    const { default: createModule } = await import(pathToFileURL(join(packageDir, 'kq_inds_wasm.mjs')).href);
    const wasm = readFileSync(join(packageDir, 'kq_inds_wasm.wasm'));
    const module = await createModule({ wasmBinary: wasm });
    assert.equal(module.FS, undefined);
    assert.equal(typeof module._kq_wasm_compute, 'function');
    for (const name of ['kq_inds_wasm.wasm', 'kq_inds_wasm.mjs', 'index.js', 'table.js'])
      assert.ok(!readFileSync(join(packageDir, name)).includes('kq_inds.txt'), `${name} names the log file`);
  });

  it('keeps its table and defaults from callers', () => {
    assert.throws(() => { pkg.DEFAULTS.cmo.period = 3; }, TypeError);
    assert.throws(() => { pkg.INDICATORS[3].parameters[1].default = 3; }, TypeError);
    assert.throws(() => { kq.INDICATORS[1].inputs.pop(); }, TypeError);
  });

  it('is compiled once however often it is loaded; each load has a memory of its own', async () => {
    // A fresh copy of the entry, so that nothing is compiled yet.
    const entry = await import(`${pathToFileURL(join(packageDir, 'node.js')).href}?fresh`);
    const compile = WebAssembly.compile;
    let compiles = 0;
    WebAssembly.compile = (...args) => { ++compiles; return compile(...args); };
    let first;
    let second;
    try {
      [first, second] = await Promise.all([entry.loadKqInds(), entry.default()]);
      const third = await entry.default();
      third.dispose();
    } finally {
      WebAssembly.compile = compile;
    }
    assert.equal(compiles, 1);
    // More bars than the first memory holds.
    const close = Float64Array.from({ length: 1500000 }, (_, i) => 100 + Math.sin(i / 9));
    const heap = second.heapBytes();
    first.cmo(close);
    assert.ok(first.heapBytes() > heap && second.heapBytes() === heap, 'the first grew its own memory only');
    assertSameBits(second.cmo(close), first.cmo(close), 'two instances');
    first.dispose();
    first.dispose();
    for (const call of [() => first.cmo(close), () => first.heapBytes()])
      assert.throws(call, { message: 'kq-inds: this instance was disposed' });
    assert.equal(second.cmo(close).length, close.length);
    await assert.rejects(entry.default({ wasmBinary: null }), TypeError);
  });

  it('has an entry for browsers that carries its bytes and reaches for nothing of Node\'s', async () => {
    const browser = await import(pathToFileURL(join(packageDir, 'index.js')).href);
    const other = await browser.default();
    const c = runKqInputs(join(dataDir, 'msft.csv'));
    assertSameBits(other.mobility(c.high, c.low, c.close), kq.mobility(c.high, c.low, c.close), 'the two entries');
    assert.equal(browser.KqIndsError, pkg.KqIndsError);
    for (const name of ['index.js', 'core.js', 'table.js', 'kq_inds_wasm.mjs', 'kq_inds_wasm_base64.js']) {
      const text = readFileSync(join(packageDir, name), 'utf8');
      assert.doesNotMatch(text, /node:|import\.meta|require\(|new URL/, name);
    }
  });
});

describe('inputs', () => {
  it('arrays and every typed array give the same bits', () => {
    const c = runKqInputs(join(dataDir, 'msft.csv'));
    const expected = kq.demark(c.high, c.low);
    assertSameBits(kq.demark(Float64Array.from(c.high), Float64Array.from(c.low)), expected, 'Float64Array');
    const f32 = [Float32Array.from(c.high), Float32Array.from(c.low)];
    assertSameBits(kq.demark(...f32), kq.demark([...f32[0]], [...f32[1]]), 'Float32Array');
  });

  it('unequal lengths throw RangeError', () => {
    const a = [1, 2, 3, 4, 5, 6];
    const b = [1, 2, 3, 4, 5];
    for (const call of [
      () => kq.demark(a, b), () => kq.rwiHigh(a, b), () => kq.rwiLow(b, a), () => kq.mobility(a, a, b),
      () => kq.reactivity(a, b, a), () => kq.dynamicCycleCmo(a, [20, 20]),
    ]) assert.throws(call, RangeError);
  });

  // What JavaScript callers get wrong, each with the error it must raise
  // and what the message names. Every function is called: each has its own
  // series and options.
  it('wrong types are a TypeError naming the argument and index, or the option', () => {
    const a = [1, 2, 3, 4, 5, 6];
    const cases = [
      [() => kq.cmo([1, 2, null, 4]), /cmo: series\[2\] must be a number, got null/],
      [() => kq.cmo([1, 2, 3, undefined]), /series\[3\] must be a number, got undefined/],
      [() => kq.cmo([1, 2, 3, , 5]), /series\[3\] must be a number, got undefined/], // eslint-disable-line no-sparse-arrays
      [() => kq.demark(a, [1, 2, '3', 4, 5, 6]), /demark: low\[2\] must be a number, got the string "3"/],
      [() => kq.mobility(a, a, [1, 2, 3, 4, 5, {}]), /mobility: close\[5\] must be a number/],
      [() => kq.reactivity(a, a, [1n, 2n]), /reactivity: third\[0\] must be a number, got the bigint 1n/],
      [() => kq.rwiLow(a, BigInt64Array.from([1n, 2n])), /rwiLow: low must be an array or a typed array of numbers/],
      [() => kq.rwiHigh('123456', a), /rwiHigh: high must be an array/],
      [() => kq.redundantHaar(), /redundantHaar: series must be an array .*got undefined/],
      [() => kq.dynamicCycleCmo(a, [20, 20, 20, 20, '20', 20]), /dynamicCycleCmo: cycles\[4\] must be a number/],
      [() => kq.dynamicCycleCmo(a, '20'), /dynamicCycleCmo: cycles must be a number/],
      [() => kq.cmo(a, 14), /cmo: options must be an object such as \{ period: 14 \}, got 14/],
      [() => kq.mobility(a, a, a, 10), /mobility: options must be an object such as \{ period: 10, resolution: 20 \}/],
      [() => kq.cmo(a, [14]), /cmo: options must be an object/],
      [() => kq.cmo(a, null), /cmo: options must be an object/],
      [() => kq.dynamicCycleCmo(a, 20, 5), /dynamicCycleCmo: options must be an object such as \{ raw: true \}/],
      [() => kq.cmo(a, { period: '14' }), /cmo: option period must be a number, got the string "14"/],
      [() => kq.mobility(a, a, a, { resolution: null }), /mobility: option resolution must be a number, got null/],
      [() => kq.cmo(a, { period: true }), /cmo: option period must be a number, got true/],
      [() => kq.cmo(a, { periods: 3 }), /cmo: unknown option periods \(the options are period, raw\)/],
      [() => kq.dynamicCycleCmo(a, 20, { cycle: 9 }), /dynamicCycleCmo: unknown option cycle \(the options are raw\)/],
      [() => kq.cmo(a, { raw: 1 }), /cmo: option raw must be a boolean/],
      [() => kq.cmo(a, {}, {}), /cmo takes at most 2 arguments \(series, options\), got 3/],
    ];
    for (const [call, message] of cases) assert.throws(call, (e) => e instanceof TypeError && message.test(e.message), String(call));
  });

  it('numbers that are no whole number, or fit no C int, are a RangeError before any call', () => {
    const a = [1, 2, 3, 4, 5, 6];
    const cases = [
      ...[2.5, NaN, Infinity, 2 ** 31, -(2 ** 31) - 1].map((period) => [() => kq.mobility(a, a, a, { period }), /mobility: period must be/]),
      [() => kq.cmo(a, { period: 2.5 }), /cmo: period must be a whole number, got 2.5/],
      // One number for every bar is checked as each of an array's numbers is.
      [() => kq.dynamicCycleCmo(a, 2.5), /dynamicCycleCmo: cycles must be a whole number, got 2.5/],
      [() => kq.dynamicCycleCmo(a, 2 ** 31), /dynamicCycleCmo: cycles must be from 2 to 2147483647/],
      [() => kq.dynamicCycleCmo(a, [4, 4, 4, 4, 4, 4.5]), /cycles\[5\] must be a whole number, got 4.5/],
      [() => kq.dynamicCycleCmo(a, Float64Array.of(4, 4, 4, 4, 4, 2 ** 32 + 4)), /cycles\[5\] must be from 2 to 2147483647/],
    ];
    for (const [call, message] of cases) assert.throws(call, (e) => e instanceof RangeError && message.test(e.message), String(call));
  });

  it('empty series give an empty Float64Array from every function', () => {
    for (const indicator of pkg.INDICATORS) {
      for (const empty of [[], new Float64Array(0)]) {
        const series = indicator.inputs.map((input) => (input.element === 'int' ? undefined : empty));
        const result = kq[indicator.function](...series);
        assert.ok(result instanceof Float64Array && result.length === 0, indicator.function);
      }
    }
    // The options are still checked.
    assert.throws(() => kq.cmo([], { period: '14' }), TypeError);
    assert.throws(() => kq.redundantHaar([], { levels: 17 }), RangeError);
  });
});

describe('the defaults', () => {
  // kq's help shows each option's default as "--name INT=value".
  function kqDefaults(command) {
    const help = spawnSync(nativeKq, [command, '--help'], { encoding: 'utf8' }).stdout;
    return Object.fromEntries([...help.matchAll(/--([a-z]+) INT=(-?\d+)/g)].map(([, name, value]) => [name, Number(value)]));
  }

  it('are kq\'s, the one cycle of dynamicCycleCmo too', () => {
    for (const indicator of pkg.INDICATORS)
      assert.deepEqual({ ...pkg.DEFAULTS[indicator.function] }, kqDefaults(commandOf(indicator)), indicator.function);
    assert.equal(pkg.DEFAULTS.dynamicCycleCmo.cycle, kqDefaults('dcyclecmo').cycle);
  });

  it('are what a call without them computes, as kq without its options', () => {
    const file = join(dataDir, 'msft.csv');
    const c = runKqInputs(file);
    const shown = (column) => column.map((v) => v ?? NaN);
    assertSameBits(kq.dynamicCycleCmo(c.close), shown(runKq(['dcyclecmo', file]).kq_dCycleCmo), 'dynamicCycleCmo(close)');
    assertSameBits(kq.mobility(c.high, c.low, c.close), shown(runKq(['mo', file]).kq_mo), 'mobility(high, low, close)');
  });
});

describe('memory', () => {
  it('many calls do not grow the heap', () => {
    const size = 5000;
    const close = Float64Array.from({ length: size }, (_, i) => 100 + Math.sin(i / 7) * 5 + i * 0.001);
    const high = close.map((x) => x + 1);
    const low = close.map((x) => x - 1);
    const all = () => {
      kq.cmo(close); kq.dynamicCycleCmo(close, 20); kq.demark(high, low); kq.mobility(high, low, close);
      kq.reactivity(high, low, close); kq.redundantHaar(close); kq.rwiHigh(high, low); kq.rwiLow(high, low);
      assert.throws(() => kq.cmo(close, { period: 0 }));
    };
    all();
    const heap = kq.heapBytes();
    for (let i = 0; i < 100; ++i) all();
    assert.equal(kq.heapBytes(), heap);
  });
});
