// What the tests share: the package under test, the native kq that the
// results are held against, and a reader for kq's CSV output.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');

export const packageDir = process.env.KQ_INDS_PACKAGE ?? join(root, 'build/wasm/bindings/js/package');
export const nativeKq = process.env.KQ_INDS_NATIVE_KQ ?? join(root, 'build/release/kq');
export const dataDir = process.env.KQ_INDS_DATA ?? join(root, 'data');

export async function loadPackage() {
  if (!existsSync(join(packageDir, 'kq_inds_wasm.wasm')))
    throw new Error(`no wasm module in ${packageDir}: build the wasm preset first`);
  // What Node resolves the package to.
  return import(pathToFileURL(join(packageDir, 'node.js')).href);
}

function checkKq() {
  if (!existsSync(nativeKq)) throw new Error(`no native kq at ${nativeKq}: build the release preset first`);
}

// kq's CSV as columns of numbers; empty cells (warm-up) become null.
export function parseKqCsv(text) {
  const [header, ...rows] = text.trimEnd().split('\n');
  const names = header.split(',');
  const columns = Object.fromEntries(names.map((name) => [name, []]));
  for (const row of rows) {
    const cells = row.split(',');
    names.forEach((name, i) => columns[name].push(cells[i] === '' ? null : cells[i]));
  }
  return columns;
}

// Runs the native kq and returns its columns, every number as the double it
// reads back to (kq prints the shortest text that does).
export function runKq(args, cwd = tmpdir()) {
  checkKq();
  const text = execFileSync(nativeKq, args, { cwd, encoding: 'utf8', maxBuffer: 1 << 28 });
  const columns = parseKqCsv(text);
  for (const name of Object.keys(columns))
    if (name !== 'date') columns[name] = columns[name].map((cell) => (cell === null ? null : parseDouble(cell)));
  return columns;
}

// The refusal kq reports: its exit status and the library's line (without the
// bar kq names after it, which the library does not say).
export function kqRefusal(args) {
  checkKq();
  const run = spawnSync(nativeKq, args, { cwd: mkdtempSync(join(tmpdir(), 'kq-')), encoding: 'utf8' });
  const match = /^kq: (\S+) failed: (.*?)(?: \(the first window refused ends at .*\))?$/m.exec(run.stderr);
  return { status: run.status, exportName: match?.[1], message: match?.[2] };
}

// to_chars spells the non-finite values its own way.
export function parseDouble(text) {
  const special = { nan: NaN, '-nan': NaN, inf: Infinity, '-inf': -Infinity };
  return text in special ? special[text] : Number(text);
}

const bits = new BigUint64Array(1);
const asDouble = new Float64Array(bits.buffer);
export function bitsOf(value) {
  asDouble[0] = value;
  return bits[0];
}

// The first slot whose bits differ (any NaN matches any NaN), or -1.
export function firstDifference(actual, expected) {
  if (actual.length !== expected.length) return Math.min(actual.length, expected.length);
  for (let i = 0; i < actual.length; ++i) {
    const a = actual[i];
    const e = expected[i];
    if (Number.isNaN(a) && Number.isNaN(e)) continue;
    if (bitsOf(a) !== bitsOf(e)) return i;
  }
  return -1;
}

export function writeTempCsv(name, text) {
  const file = join(mkdtempSync(join(tmpdir(), 'kq-inds-js-')), name);
  writeFileSync(file, text);
  return file;
}
