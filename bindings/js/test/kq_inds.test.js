import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it, before } from 'node:test';

import { pathToFileURL } from 'node:url';

import {
  bitsOf, dataDir, firstDifference, kqRefusal, loadPackage, packageDir, parseDouble, parseKqCsv, runKq, writeTempCsv,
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

describe('refusals', () => {
  const file = join(dataDir, 'msft.csv');
  const refused = [
    ['cmo', { period: 0 }], ['cmo', { period: 249 }], ['dcyclecmo', { cycle: 1 }],
    ['demark', { period: -3 }], ['mo', { period: 4 }], ['mo', { resolution: 2 }],
    ['reactivity', { period: 500 }], ['redunhaar', { scale: 5, levels: 4 }], ['redunhaar', { levels: 17 }],
    ['rwihi', { period: 0 }], ['rwilo', { period: 1000 }],
  ];
  it('throw KqIndsError with the library\'s own line, as kq reports it', () => {
    for (const [command, options] of refused) {
      assert.equal(kqRefusal(kqArgs(command, file, options)).status, 2, `kq ${command} ${JSON.stringify(options)}`);
      assertAsNative(command, file, options);
    }
  });

  it('leave no trace: the next good call returns values', () => {
    const c = runKqInputs(file);
    assert.throws(() => kq.cmo(c.close, { period: 0 }), pkg.KqIndsError);
    assert.ok(Number.isFinite(kq.cmo(c.close, { period: 5 })[10]));
  });

  // Bars that the calls refuse at some bar, not at their first checks. (The
  // one formatted message, the Mobility Oscillator's CPFD guard, is reached
  // by no input.)
  function barsFile(rows) {
    const lines = rows.map(([high, low, close], i) => `d${i},${high},${low},${close},1000,${i === rows.length - 1 ? 1 : 20}`);
    return writeTempCsv('refused.csv', `date,high,low,close,volume,cycle\n${lines.join('\n')}\n`);
  }
  const walk = Array.from({ length: 30 }, (_, i) => [101 + (i % 7), 99 - (i % 5), 100 + (i % 3)]);
  const dataRefusals = [
    ['flat bars', Array.from({ length: 30 }, () => [100, 100, 100]), 'mo', {}],
    ['a high below its low', walk.map((bar, i) => (i === 20 ? [90, 110, 100] : bar)), 'mo', {}],
    ['a NaN close', walk.map((bar, i) => (i === 25 ? [bar[0], bar[1], 'nan'] : bar)), 'mo', {}],
    ['a close above every high', walk.map((bar, i) => (i === 25 ? [bar[0], bar[1], 1000] : bar)), 'mo', {}],
    ['too few bars', walk.slice(0, 1), 'cmo', {}],
    ['too few bars', walk.slice(0, 3), 'redunhaar', {}],
    ['a cycle of 1 at the last bar', walk, 'dcyclecmo', { 'cycles-column': 'cycle' }],
  ];
  it('carry the core\'s message, refused at a later bar or on the data', () => {
    for (const [what, rows, command, options] of dataRefusals) {
      const file = barsFile(rows);
      const refusal = kqRefusal(kqArgs(command, file, options));
      assert.equal(refusal.status, 2, `kq ${command} on ${what}`);
      const c = runKqInputs(file);
      const call = command === 'dcyclecmo' ? () => kq.dynamicCycleCmo(c.close, c.cycle.map(Number))
        : () => commands[command].call(kq, c, {});
      assert.throws(call, (e) => e instanceof pkg.KqIndsError && e.message === refusal.message
        && e.export === refusal.exportName, `${command} on ${what}: native refuses with "${refusal.message}"`);
    }
  });

  it('each carry their own message: none is left from the call before', () => {
    const c = runKqInputs(file);
    const messages = refused.map(([command, options]) => kqRefusal(kqArgs(command, file, options)).message);
    for (let round = 0; round < 2; ++round) {
      refused.forEach(([command, options], i) => {
        assert.throws(() => commands[command].call(kq, c, options), { message: messages[i] });
        assert.ok(commands.cmo.call(kq, c, {}) instanceof Float64Array);
      });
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

  it('parameters that are no C int throw RangeError before any call', () => {
    const a = [1, 2, 3, 4, 5, 6];
    for (const period of [2.5, NaN, 2 ** 31, -(2 ** 31) - 1, '3'])
      assert.throws(() => kq.cmo(a, { period }), RangeError, String(period));
    assert.throws(() => kq.dynamicCycleCmo(a, [4, 4, 4, 4, 4, 4.5]), RangeError);
    assert.throws(() => kq.cmo('123456'), TypeError);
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
