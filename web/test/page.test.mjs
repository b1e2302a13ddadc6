// The page in headless Chromium, held against the native kq bit for bit.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { addressOf, serve } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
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

function kqColumns(text) {
  const [header, ...rows] = text.trimEnd().split('\n').map((line) => line.split(','));
  return Object.fromEntries(header.map((name, c) => [name, rows.map((row) => fromKq(row[c]))]));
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

function assertAllAsNative(results, native, what) {
  for (const name of EXPORTS) assertColumn(results[name], native[name], `${what} ${name}`);
}

// One kq command per export, for files on which some export refuses: the
// page then has no column for it and shows the library's message.
const COMMANDS = { kq_cmo: 'cmo', kq_dCycleCmo: 'dcyclecmo', kq_demark: 'demark', kq_mo: 'mo',
  kq_reactivity: 'reactivity', kq_redunhaar: 'redunhaar', kq_rwihi: 'rwihi', kq_rwilo: 'rwilo' };
async function assertEachAsNative(file) {
  const shown = await results();
  for (const [name, command] of Object.entries(COMMANDS)) {
    const native = kq([command, file]);
    if (native.status === 2) {
      assert.equal(shown[name], null, `${name} refused natively`);
      const message = native.stderr.replace(`kq: ${name} failed: `, '');
      assert.equal(await page.$eval(`[data-export="${name}"] .kq-message`, (m) => m.textContent), message);
      continue;
    }
    assert.equal(native.status, 0, native.stderr);
    assertColumn(shown[name], kqColumns(native.stdout)[name], `${command} ${file}`);
  }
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
    assertAllAsNative(await results(), kqColumns(native.stdout), 'msft.csv');
    const box = await page.$eval('#chart', (chart) => chart.getBoundingClientRect().toJSON());
    await page.mouse.move(box.x + box.width * 0.7, box.y + 150);
    assert.match(await page.$eval('#kq-cursor', (c) => c.textContent), /kq_cmo -?\d/);
    mkdirSync(dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot });
  });

  it('downloads what kq all prints', async () => {
    const downloads = join(work, 'downloads');
    mkdirSync(downloads);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#download');
    for (let i = 0; i < 100 && !readdirSync(downloads).some((f) => f.endsWith('.csv')); ++i)
      await new Promise((r) => setTimeout(r, 100));
    const [file] = readdirSync(downloads).filter((f) => f.endsWith('.csv'));
    assert.equal(readFileSync(join(downloads, file), 'utf8'), kq(['all', 'msft.csv']).stdout);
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
    // Until kq reads missing values itself, its counterparts are written by
    // hand: the row dropped (skip), the cells it reads as NaNs it parses (nan).
    const dropped = lines.filter((_, i) => i !== row);
    writeFileSync(join(work, 'dropped.csv'), `${dropped.join('\n')}\n`);
    const asNan = [...lines];
    asNan[row] = 'null,null,nan,nan,nan,nan';
    writeFileSync(join(work, 'as-nan.csv'), `${asNan.join('\n')}\n`);

    await openFile(join(work, 'with-null.csv'), 'skip');
    assertAllAsNative(await results(), kqColumns(kq(['all', 'dropped.csv']).stdout), 'skip');
    await readAgainAs('nan');
    await assertEachAsNative('as-nan.csv');

    const refused = kq(['all', 'with-null.csv']);
    assert.equal(refused.status, 1);
    const before = await results();
    await readAgainAs('error');
    assert.equal(await page.$eval('#kq-status', (s) => s.textContent), refused.stderr.replace(/^kq: /, ''));
    assert.deepEqual(await results(), before, 'a file that cannot be read leaves the view as it was');
  });
});
