// The page in headless Chromium, held against the native kq bit for bit.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { addressOf, serve } from '../serve.mjs';
import { BarFile } from '../src/csv.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const webDir = process.env.KQ_INDS_WEB_DIR ?? join(root, 'build/web');
const nativeKq = process.env.KQ_INDS_NATIVE_KQ ?? join(root, 'build/release/kq');
const screenshot = process.env.KQ_INDS_SCREENSHOT ?? join(webDir, 'screenshot.png');
const work = mkdtempSync(join(tmpdir(), 'kq-inds-page-'));
const EXPORTS = ['kq_cmo', 'kq_dCycleCmo', 'kq_demark', 'kq_mo', 'kq_reactivity', 'kq_redunhaar', 'kq_rwihi', 'kq_rwilo'];

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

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

// The page against one `kq all` run: kq leaves a refused export's column
// empty and names it on standard error; the page has no values for it and
// shows the same message beside its parameters.
async function assertAsKqAll(native, what) {
  assert.notEqual(native.status, 1, `${what}: ${native.stderr}`);
  const shown = await results();
  const columns = kqColumns(native.stdout);
  for (const name of EXPORTS) {
    const refusal = native.stderr.split('\n').find((line) => line.startsWith(`kq: ${name} failed: `));
    if (refusal) {
      assert.equal(shown[name], null, `${what}: ${name} refused natively`);
      assert.equal(await page.$eval(`[data-export="${name}"] .kq-message`, (m) => m.textContent),
        refusal.replace(`kq: ${name} failed: `, ''), `${what}: ${name}`);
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

async function results() {
  return JSON.parse(await page.$eval('#kq-results', (pre) => pre.textContent));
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
  server = await serve(webDir);
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1400,1320'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, userDataDir: join(work, 'profile'),
    defaultViewport: { width: 1400, height: 1320 },
  });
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
    await assertAsKqAll(native, 'msft.csv');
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

  it('shows the library\'s message when a call is refused, and keeps the rest', async () => {
    await setParam('kq_rwihi', 'period', 1000);
    const native = kq(['rwihi', 'msft.csv', '--period', '1000']);
    assert.equal(native.status, 2);
    const message = native.stderr.replace(/^kq: kq_rwihi failed: /, '');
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
    await assertAsKqAll(kq(['all', 'with-null.csv', '--missing', 'skip']), 'skip');
    await readAgainAs('nan');
    await assertAsKqAll(kq(['all', 'with-null.csv', '--missing', 'nan']), 'nan');

    const refused = kq(['all', 'with-null.csv', '--missing', 'error']);
    assert.equal(refused.status, 1);
    const before = await results();
    await readAgainAs('error');
    assert.equal(await page.$eval('#kq-status', (s) => s.textContent), refused.stderr.replace(/^kq: /, ''));
    assert.deepEqual(await results(), before, 'a file that cannot be read leaves the view as it was');
  });

  it('downloads what kq all prints when some exports refuse: their columns empty, time carried', async () => {
    const rows = Array.from({ length: 12 }, (_, i) =>
      `2001-01-${String(i + 1).padStart(2, '0')},"${i}:00, local",1,${2 + (i % 3)},${1 - (i % 2) / 2},${1.5 + (i % 4) / 10},${100 + i}`);
    writeFileSync(join(work, 'short.csv'), `date,time,open,high,low,close,volume\n${rows.join('\n')}\n`);
    await openFile(join(work, 'short.csv'), 'error');
    const native = kq(['all', 'short.csv']);
    assert.equal(native.status, 2, 'some exports refuse 12 bars, some do not');
    await assertAsKqAll(native, 'short.csv');
    assert.equal(await download(), native.stdout);
  });
});
