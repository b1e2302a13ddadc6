// Bars per second of every export in wasm under Node beside the native
// library, on the same random walk with the kq defaults: the best of several
// rounds on each side, one process per side.
//   node bindings/js/bench/wasm_vs_native.mjs [--size 200000] [--rounds 15]
//     [--package label=DIR ...]   wasm packages to time (default: build/wasm/bindings/js/package)
//     [--library build/release/libkq_inds.so]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const { values } = parseArgs({
  options: {
    size: { type: 'string', default: '200000' },
    rounds: { type: 'string', default: '15' },
    package: { type: 'string', multiple: true, default: [`wasm=${join(root, 'build/wasm/bindings/js/package')}`] },
    library: { type: 'string', default: join(root, 'build/release/libkq_inds.so') },
  },
});
const size = Number(values.size);
const rounds = Number(values.rounds);

// A random walk in whole cents, from integer arithmetic only.
function randomWalk(count) {
  let state = 20240601n;
  const cents = (below) => {
    state = (state * 6364136223846793005n + 1442695040888963407n) & 0xffffffffffffffffn;
    return Number((state >> 33n) % BigInt(below));
  };
  const bars = [new Float64Array(count), new Float64Array(count), new Float64Array(count), new Float64Array(count)];
  let close = 5000;
  for (let i = 0; i < count; ++i) {
    const open = close;
    close = Math.max(1000, close + cents(61) - 30);
    bars[0][i] = (Math.max(open, close) + cents(20)) / 100;
    bars[1][i] = (Math.min(open, close) - cents(20)) / 100;
    bars[2][i] = close / 100;
    bars[3][i] = 100000 + cents(900000);
  }
  return bars;
}

const [high, low, close, volume] = randomWalk(size);
const cycles = new Int32Array(size).fill(20);
const calls = {
  kq_cmo: (kq) => kq.cmo(close, { period: 14 }),
  kq_dCycleCmo: (kq) => kq.dynamicCycleCmo(close, cycles),
  kq_demark: (kq) => kq.demark(high, low, { period: 14 }),
  kq_mo: (kq) => kq.mobility(high, low, close, { period: 10, resolution: 20 }),
  kq_reactivity: (kq) => kq.reactivity(high, low, volume, { period: 14 }),
  kq_redunhaar: (kq) => kq.redundantHaar(close, { scale: 4, levels: 4 }),
  kq_rwihi: (kq) => kq.rwiHigh(high, low, { period: 14 }),
  kq_rwilo: (kq) => kq.rwiLow(high, low, { period: 14 }),
};

async function timeWasm(dir) {
  const { default: load } = await import(pathToFileURL(join(dir, 'node.js')).href);
  const kq = await load();
  const results = {};
  for (const [name, call] of Object.entries(calls)) {
    call(kq);
    let best = Infinity;
    for (let r = 0; r < rounds; ++r) {
      const start = process.hrtime.bigint();
      call(kq);
      best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
    }
    results[name] = size / best;
  }
  return results;
}

const work = mkdtempSync(join(tmpdir(), 'kq-inds-bench-'));
const barsFile = join(work, 'bars.f64');
const all = new Float64Array(size * 4);
[high, low, close, volume].forEach((series, i) => all.set(series, i * size));
writeFileSync(barsFile, new Uint8Array(all.buffer));
const native = JSON.parse(execFileSync('/usr/bin/python3', [join(root, 'bindings/js/bench/native_timing.py'), values.library,
  join(root, 'src/abi/export_table.txt'), barsFile, String(size), String(rounds)], { encoding: 'utf8' }));
rmSync(work, { recursive: true, force: true });

const wasm = [];
for (const entry of values.package) {
  const [label, dir] = entry.includes('=') ? entry.split('=') : ['wasm', entry];
  wasm.push([label, await timeWasm(resolve(dir))]);
}

const millions = (x) => (x / 1e6).toFixed(1).padStart(8);
console.log(`${size} bars, best of ${rounds}; Mbars/s, and wasm / native`);
console.log(['export'.padEnd(14), 'native'.padStart(8), ...wasm.map(([l]) => `${l.padStart(8)}  ratio`)].join(' '));
for (const name of Object.keys(calls)) {
  const cells = wasm.map(([, r]) => `${millions(r[name])}  ${(r[name] / native[name]).toFixed(2).padStart(5)}`);
  console.log([name.padEnd(14), millions(native[name]), ...cells].join(' '));
}
