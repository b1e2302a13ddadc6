// The page in headless Chromium, held against the native kq bit for bit.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { addressOf, serve } from '../serve.mjs';
import { BarFile, readBars } from '../src/csv.js';
import { launch } from './browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const webDir = process.env.KQ_INDS_WEB_DIR ?? join(root, 'build/web');
const nativeKq = process.env.KQ_INDS_NATIVE_KQ ?? join(root, 'build/release/kq');
const packageDir = process.env.KQ_INDS_PACKAGE ?? join(root, 'build/wasm/bindings/js/package');
const screenshot = process.env.KQ_INDS_SCREENSHOT ?? join(webDir, 'screenshot.png');
const work = mkdtempSync(join(tmpdir(), 'kq-inds-page-'));
const EXPORTS = ['kq_cmo', 'kq_dCycleCmo', 'kq_demark', 'kq_mo', 'kq_reactivity', 'kq_redunhaar', 'kq_rwihi', 'kq_rwilo'];

// kq run in the work folder on a file there, so that both name it alike.
function kq(args) {
  const run = spawnSync(nativeKq, args, { cwd: work, encoding: 'utf8', maxBuffer: 1 << 26 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.trim() };
}

const special = { nan: NaN, '-nan': NaN, inf: Infinity, '-inf': -Infinity };
const fromKq = (cell) => (cell === '' ? null : cell in special ? special[cell] : Number(cell));
const fromPage = (value) => (typeof value === 'string' ? Number(value) : value);

// kq quotes the cells that need it; the page's own reader, held against kq
// in csv.test.mjs, reads them back.
function kqColumns(text) {
  const printed = BarFile.read('kq output', text);
  return Object.fromEntries(printed.header.map((name, c) => [name, printed.rows.map((row) => fromKq(row.cells[c]))]));
}

const bits = new BigUint64Array(1);
const double = new Float64Array(bits.buffer);
function sameBits(a, b) {
  if (a === null || b === null) return a === b;
  if (Number.isNaN(a) && Number.isNaN(b)) return true;
  double[0] = a;
  const x = bits[0];
  double[0] = b;
  return x === bits[0];
}

function assertColumn(pageValues, nativeValues, what) {
  assert.ok(Array.isArray(pageValues), `${what}: the page has no column`);
  assert.equal(pageValues.length, nativeValues.length, `${what}: bars`);
  const at = pageValues.findIndex((v, i) => !sameBits(fromPage(v), nativeValues[i]));
  assert.equal(at, -1, `${what}: bar ${at} is ${pageValues[at]} on the page, ${nativeValues[at]} native`);
}

// Why the package refuses one export on a file as the page reads it: its
// own RangeError or TypeError where an argument is out of the table's
// ranges, else the core's message (a KqIndsError); null when it computes.
let pkg;
let kqNode;
function packageRefusal(file, missing, exportName, params = {}) {
  const bars = readBars(basename(file), readFileSync(file, 'utf8'), missing);
  const indicator = pkg.INDICATORS.find((i) => i.export === exportName);
  const series = indicator.inputs.map((input) => (input.element === 'int' ? params[input.constantName] : bars[input.column]));
  const options = Object.fromEntries(indicator.parameters.filter((p) => p.name in params).map((p) => [p.name, params[p.name]]));
  try {
    kqNode[indicator.function](...series, options);
    return null;
  } catch (error) {
    return { message: error.message, core: error instanceof pkg.KqIndsError };
  }
}

// The page against one `kq all` run on `file`: kq leaves a refused export's
// column empty and names it on standard error; the page has no values for
// it and shows why beside its parameters: the core's message, as kq, or the
// package's own where it checks the argument first.
async function assertAsKqAll(native, what, file, missing = 'error') {
  assert.notEqual(native.status, 1, `${what}: ${native.stderr}`);
  const shown = await results();
  const columns = kqColumns(native.stdout);
  for (const name of EXPORTS) {
    const refusal = native.stderr.split('\n').find((line) => line.startsWith(`kq: ${name} failed: `));
    if (refusal) {
      assert.equal(shown[name], null, `${what}: ${name} refused natively`);
      const expected = packageRefusal(file, missing, name);
      assert.ok(expected, `${what}: the package refuses ${name} too`);
      // kq's note of the bar where the data fails is its own, not the core's message.
      const message = refusal.replace(`kq: ${name} failed: `, '').replace(/ \(the first window refused ends at .*\)$/, '');
      if (expected.core) assert.equal(expected.message, message, `${what}: ${name}`);
      assert.equal(await page.$eval(`[data-export="${name}"] .kq-message`, (m) => m.textContent), expected.message,
        `${what}: ${name}`);
      continue;
    }
    assertColumn(shown[name], columns[name], `${what} ${name}`);
  }
}

// Clicks "download CSV" and returns the file's text.
async function download() {
  const downloads = mkdtempSync(join(work, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#download');
  const saved = () => readdirSync(downloads).filter((f) => f.endsWith('.csv'));
  for (let i = 0; i < 100 && saved().length === 0; ++i) await new Promise((r) => setTimeout(r, 100));
  assert.equal(saved().length, 1, 'one file downloaded');
  return readFileSync(join(downloads, saved()[0]), 'utf8');
}

let server;
let browser;
let page;
const pageErrors = [];

// What the page publishes for tests: each export's values as JSON, in a
// <pre> of its own.
async function results() {
  const texts = await page.$$eval('#kq-results pre', (pres) => pres.map((pre) => [pre.dataset.export, pre.textContent]));
  return Object.fromEntries(texts.map(([name, text]) => [name, text === '' ? undefined : JSON.parse(text)]));
}

// Runs `change` and waits for the page to have computed again.
async function recomputed(change) {
  const before = await page.$eval('body', (body) => Number(body.dataset.computed ?? 0));
  await change();
  await page.waitForFunction((n) => Number(document.body.dataset.computed) > n, { timeout: 10000 }, before)
    .catch((error) => {
      throw new Error(`the page did not compute again: ${pageErrors.join('; ') || error.message}`);
    });
}

async function setParam(exportName, param, value) {
  await recomputed(() => page.$eval(`[data-export="${exportName}"] input[data-param="${param}"]`, (input, v) => {
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value));
}

async function openFile(file, missing) {
  await page.select('#missing', missing);
  const input = await page.$('#file');
  await recomputed(() => input.uploadFile(file));
}

// The page reads the chosen file again under the new choice.
const readAgainAs = (missing) => recomputed(() => page.select('#missing', missing));

before(async () => {
  assert.ok(existsSync(join(webDir, 'index.html')), `no page in ${webDir}: run scripts/web first`);
  assert.ok(existsSync(nativeKq), `no native kq at ${nativeKq}: build the release preset first`);
  assert.ok(existsSync(join(packageDir, 'node.js')), `no package in ${packageDir}: build the wasm preset first`);
  pkg = await import(pathToFileURL(join(packageDir, 'node.js')).href);
  kqNode = await pkg.default();
  server = await serve(webDir);
  browser = await launch(work, { width: 1400, height: 1000 });
  page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(addressOf(server));
  await page.waitForSelector('body[data-ready="1"]', { timeout: 20000 }).catch((error) => {
    throw new Error(`the page did not compute: ${pageErrors.join('; ') || error.message}`);
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

describe('the chart page', () => {
  const msft = join(work, 'msft.csv');

  it('shows every indicator on the bundled bars, bit for bit as native', async () => {
    writeFileSync(msft, readFileSync(join(webDir, 'msft.csv')));
    const native = kq(['all', 'msft.csv']);
    assert.equal(native.status, 0, native.stderr);
    await assertAsKqAll(native, 'msft.csv', msft);
    const box = await page.$eval('#chart', (chart) => chart.getBoundingClientRect().toJSON());
    await page.mouse.move(box.x + box.width * 0.7, box.y + 150);
    assert.match(await page.$eval('#kq-cursor', (c) => c.textContent), /kq_cmo -?\d/);
    mkdirSync(dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot });
  });

  it('downloads what kq all prints', async () => {
    assert.equal(await download(), kq(['all', 'msft.csv']).stdout);
  });

  it('recomputes at once when a parameter changes', async () => {
    const cases = [['kq_cmo', 'cmo', { period: 9 }], ['kq_mo', 'mo', { period: 20, resolution: 7 }],
      ['kq_redunhaar', 'redunhaar', { scale: 1, levels: 3 }], ['kq_dCycleCmo', 'dcyclecmo', { cycle: 31 }]];
    for (const [exportName, command, params] of cases) {
      for (const [name, value] of Object.entries(params)) await setParam(exportName, name, value);
      const args = [command, 'msft.csv', ...Object.entries(params).flatMap(([n, v]) => [`--${n}`, String(v)])];
      const native = kq(args);
      assert.equal(native.status, 0, native.stderr);
      assertColumn((await results())[exportName], kqColumns(native.stdout)[exportName], args.join(' '));
    }
  });

  it('shows why a call is refused, and keeps the rest', async () => {
    await setParam('kq_rwihi', 'period', 1000);
    const native = kq(['rwihi', 'msft.csv', '--period', '1000']);
    assert.equal(native.status, 2);
    const { message } = packageRefusal(msft, 'error', 'kq_rwihi', { period: 1000 });
    assert.match(message, /^rwiHigh: period must be from 1 to \d+ \(size - 1\), got 1000$/);
    assert.equal(await page.$eval('[data-export="kq_rwihi"] .kq-message', (m) => m.textContent), message);
    assert.ok((await page.$eval('#kq-status', (s) => s.textContent)).includes(message));
    const shown = await results();
    assert.equal(shown.kq_rwihi, null);
    assert.ok(Array.isArray(shown.kq_rwilo));
    await setParam('kq_rwihi', 'period', 14);
    assert.ok(Array.isArray((await results()).kq_rwihi));
  });

  it('reads a file with a row of nulls under each missing-value choice as kq does', async () => {
    for (const [exportName, param, value] of [['kq_cmo', 'period', 14], ['kq_mo', 'period', 10],
      ['kq_mo', 'resolution', 20], ['kq_redunhaar', 'scale', 4], ['kq_redunhaar', 'levels', 4],
      ['kq_dCycleCmo', 'cycle', 20]]) await setParam(exportName, param, value);
    const lines = readFileSync(msft, 'utf8').trimEnd().split('\n');
    const row = 120;
    const withNull = [...lines];
    withNull[row] = 'null,null,null,null,null,null';
    writeFileSync(join(work, 'with-null.csv'), `${withNull.join('\n')}\n`);

    await openFile(join(work, 'with-null.csv'), 'skip');
    const nulls = join(work, 'with-null.csv');
    await assertAsKqAll(kq(['all', 'with-null.csv', '--missing', 'skip']), 'skip', nulls, 'skip');
    await readAgainAs('nan');
    await assertAsKqAll(kq(['all', 'with-null.csv', '--missing', 'nan']), 'nan', nulls, 'nan');

    // A file that cannot be read shows why, and nothing of the file before.
    const refused = kq(['all', 'with-null.csv', '--missing', 'error']);
    assert.equal(refused.status, 1);
    await readAgainAs('error');
    assert.equal(await page.$eval('#kq-status', (s) => s.textContent), refused.stderr.replace(/^kq: /, ''));
    assert.deepEqual(Object.values(await results()), EXPORTS.map(() => undefined), 'no results are left');
    assert.equal(await page.$eval('#chart', (chart) => chart.childElementCount), 0, 'no chart is left');
    assert.equal(await page.$eval('#download', (button) => button.disabled), true);
  });

  it('downloads what kq all prints when some exports refuse: their columns empty, time carried', async () => {
    const rows = Array.from({ length: 12 }, (_, i) =>
      `2001-01-${String(i + 1).padStart(2, '0')},"${i}:00, local",1,${2 + (i % 3)},${1 - (i % 2) / 2},${1.5 + (i % 4) / 10},${100 + i}`);
    writeFileSync(join(work, 'short.csv'), `date,time,open,high,low,close,volume\n${rows.join('\n')}\n`);
    await openFile(join(work, 'short.csv'), 'error');
    const native = kq(['all', 'short.csv']);
    assert.equal(native.status, 2, 'some exports refuse 12 bars, some do not');
    await assertAsKqAll(native, 'short.csv', join(work, 'short.csv'));
    assert.equal(await download(), native.stdout);
  });
});

describe('the chart page on a file of 100,000 intraday bars', () => {
  const count = 100000;
  const big = join(work, 'minutes.csv');

  // Minute bars, with a stretch of NaN volumes (under --missing nan), where
  // kq_reactivity has no values.
  function minuteBars() {
    let state = 99;
    let price = 250;
    const rows = ['datetime,open,high,low,close,volume'];
    const start = Date.UTC(2024, 0, 2, 9, 30);
    for (let i = 0; i < count; ++i) {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      const open = price;
      price += ((state >>> 16) % 201 - 100) / 400;
      const time = new Date(start + i * 60000).toISOString().slice(0, 16).replace('T', ' ');
      const volume = i >= 50000 && i < 50040 ? 'nan' : String(1000 + (state % 977));
      rows.push(`${time},${open.toFixed(4)},${(Math.max(open, price) + 0.05).toFixed(4)},${(Math.min(open, price) - 0.05).toFixed(4)},${price.toFixed(4)},${volume}`);
    }
    writeFileSync(big, `${rows.join('\n')}\n`);
  }

  before(async () => {
    minuteBars();
    await openFile(big, 'nan');
  });

  it('shows every bar, on a date-time axis, with a pane for each indicator shown', async () => {
    await page.waitForFunction((n) => document.querySelector('#chart').dataset.range === `0..${n - 1}`
      || /^-?\d+\.\.\d+$/.test(document.querySelector('#chart').dataset.range ?? ''), { timeout: 5000 }, count);
    const [from, to] = (await page.$eval('#chart', (c) => c.dataset.range)).split('..').map(Number);
    assert.ok(from <= 0 && to >= count - 1, `the whole file is in view (bars ${from} to ${to})`);
    assert.match(await page.$eval('#kq-cursor', (c) => c.textContent), /^bar 2024-\d\d-\d\d \d\d:\d\d(?!\d)/);
    const panes = () => page.$eval('#chart', (c) => Number(c.dataset.panes));
    assert.equal(await panes(), 1 + EXPORTS.length);
    await page.click('input[data-show="kq_mo"]');
    assert.equal(await panes(), EXPORTS.length);
    await page.click('input[data-show="kq_mo"]');
    assert.equal(await panes(), 1 + EXPORTS.length);
  });

  it('redraws soon after a parameter changes, rewriting only that column, and puts quick keys together', async () => {
    // Each change as a key would make it, timed in the page up to the
    // chart's drawing of the new line and up to the end of the update (the
    // results' text written).
    const timed = (exportName, param, values) => page.evaluate(async (name, key, tries) => {
      const input = document.querySelector(`[data-export="${name}"] input[data-param="${key}"]`);
      const times = [];
      for (const value of tries) {
        const before = Number(document.body.dataset.computed);
        const done = new Promise((resolveDone) => {
          const watch = new MutationObserver(() => {
            if (Number(document.body.dataset.computed) > before) {
              watch.disconnect();
              resolveDone(performance.now());
            }
          });
          watch.observe(document.body, { attributes: true, attributeFilter: ['data-computed'] });
        });
        const start = performance.now();
        input.value = String(value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        const updated = await done;
        await new Promise((r) => requestAnimationFrame(r));
        const [drawnExport, drawn] = document.querySelector('#chart').dataset.drawn.split('@');
        times.push([updated - start, drawnExport === name ? Number(drawn) - start : NaN]);
      }
      return times;
    }, exportName, param, values);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    for (const [exportName, param, values] of [['kq_cmo', 'period', [15, 14, 15, 14, 15, 14, 15]],
      ['kq_mo', 'period', [11, 10, 11, 10, 11, 10, 11]]]) {
      const timings = await timed(exportName, param, values);
      console.log(`# redraw of ${exportName} after a ${param} change at ${count} bars: median `
        + `${median(timings.map(([, d]) => d)).toFixed(1)} ms to the new line drawn, `
        + `${median(timings.map(([u]) => u)).toFixed(1)} ms to the end of the update (${timings.length} changes: `
        + `${timings.map(([u, d]) => `${d.toFixed(0)}/${u.toFixed(0)}`).join(' ')} ms)`);
      assert.ok(timings.every(([, d]) => d > 0), `${exportName}: each new line drawn`);
      assert.ok(Array.isArray((await results())[exportName]), `${exportName} computed`);
    }

    // Three keys at once: one computation, of the last value; only its
    // column of the results is rewritten.
    const seen = await page.evaluate(async () => {
      const input = document.querySelector('[data-export="kq_cmo"] input[data-param="period"]');
      const before = Number(document.body.dataset.computed);
      const rewritten = new Set();
      const watch = new MutationObserver((records) => {
        for (const record of records) {
          const pre = record.target.closest?.('pre') ?? record.target.parentElement?.closest('pre');
          if (pre) rewritten.add(pre.dataset.export);
        }
      });
      watch.observe(document.querySelector('#kq-results'), { subtree: true, childList: true, characterData: true });
      for (const value of ['2', '21', '9']) {
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      await new Promise((r) => setTimeout(r, 500));
      watch.disconnect();
      return { computations: Number(document.body.dataset.computed) - before, rewritten: [...rewritten] };
    });
    assert.deepEqual(seen, { computations: 1, rewritten: ['kq_cmo'] });
    const native = kq(['cmo', 'minutes.csv', '--missing', 'nan', '--period', '9']);
    assert.equal(native.status, 0, native.stderr);
    assertColumn((await results()).kq_cmo, kqColumns(native.stdout).kq_cmo, 'kq cmo --period 9 on 100,000 bars');

    // Keys while kq_mo is computed (it takes tens of milliseconds here):
    // they wait for it, then cost one more computation, of the last value,
    // in the same update.
    const during = await page.evaluate(async () => {
      const input = document.querySelector('[data-export="kq_mo"] input[data-param="period"]');
      const before = Number(document.body.dataset.computed);
      for (const value of ['30', '12', '17']) {
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, 5));
      }
      await new Promise((r) => setTimeout(r, 1500));
      return Number(document.body.dataset.computed) - before;
    });
    assert.equal(during, 1, 'one update');
    const mo = kq(['mo', 'minutes.csv', '--missing', 'nan', '--period', '17']);
    assert.equal(mo.status, 0, mo.stderr);
    assertColumn((await results()).kq_mo, kqColumns(mo.stdout).kq_mo, 'kq mo --period 17 on 100,000 bars');
  });
});

