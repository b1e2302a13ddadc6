// The packed npm package as its users get it: installed from the tarball
// into a tiny app, bundled with esbuild and with Vite (its dev server and a
// production build), each run in headless Chromium, and run under Node 20
// and Node 18. Every host must compute the same bits; no bundler may warn.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { build as esbuild } from 'esbuild';
import { build as viteBuild, createLogger, createServer } from 'vite';

import { addressOf, serve } from '../serve.mjs';
import { launch } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
const webDir = process.env.KQ_INDS_WEB_DIR ?? join(root, 'build/web');
// Debian's Node 18, unpacked by scripts/web.
const node18 = process.env.KQ_INDS_NODE18 ?? '';
const work = mkdtempSync(join(tmpdir(), 'kq-inds-package-'));
const app = join(work, 'app');

function tarball() {
  const found = existsSync(webDir) ? readdirSync(webDir).filter((f) => /^kq-inds-.*\.tgz$/.test(f)) : [];
  assert.equal(found.length, 1, `one kq-inds tarball in ${webDir}: run scripts/web first`);
  return join(webDir, found[0]);
}

let browser;
let reference;

// Opens `url` and returns what the app computed there, or fails with what
// the page threw.
async function computedAt(url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  try {
    await page.goto(url);
    const handle = await page.waitForFunction(() => document.body?.dataset.result ?? document.body?.dataset.error,
      { timeout: 30000 }).catch((error) => { throw new Error(`${url}: ${errors.join('; ') || error.message}`); });
    const error = await page.evaluate(() => document.body.dataset.error);
    assert.equal(error, undefined, `${url}: ${error}`);
    assert.deepEqual(errors, [], `${url}: errors in the console`);
    return JSON.parse(await handle.jsonValue());
  } finally {
    await page.close();
  }
}

// A logger for Vite that keeps every warning and error it would print.
function keepingLogger(kept) {
  const logger = createLogger('warn', { allowClearScreen: false });
  for (const level of ['warn', 'warnOnce', 'error']) logger[level] = (message) => kept.push(`${level}: ${message}`);
  return logger;
}

function runUnder(node) {
  return JSON.parse(execFileSync(node, [join(app, 'node.mjs')], { cwd: app, encoding: 'utf8' }));
}

before(async () => {
  cpSync(join(here, 'consumer'), app, { recursive: true });
  writeFileSync(join(app, 'package.json'), `${JSON.stringify({
    name: 'kq-inds-consumer', private: true, type: 'module', dependencies: { 'kq-inds': `file:${tarball()}` },
  }, null, 2)}\n`);
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--prefer-offline', '--loglevel=error'], { cwd: app, stdio: 'pipe' });
  browser = await launch(work);
  reference = runUnder(process.execPath);
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

describe('the packed package', () => {
  it('holds the licence, MIT, ordered export conditions and plain file modes', () => {
    const listing = execFileSync('tar', ['-tvzf', tarball()], { encoding: 'utf8' }).trim().split('\n');
    const entries = listing.map((line) => ({ mode: line.split(/\s+/)[0], name: line.split(/\s+/).pop() }));
    assert.ok(entries.some((e) => e.name === 'package/LICENSE'), 'LICENSE');
    for (const { mode, name } of entries) assert.equal(mode, '-rw-r--r--', name);
    const manifest = JSON.parse(execFileSync('tar', ['-xOzf', tarball(), 'package/package.json'], { encoding: 'utf8' }));
    assert.equal(manifest.license, 'MIT');
    assert.deepEqual(Object.keys(manifest.exports['.']), ['types', 'browser', 'node', 'default']);
    assert.match(readFileSync(join(app, 'node_modules/kq-inds/LICENSE'), 'utf8'), /^MIT License/);
  });

  it('gives TypeScript its declarations through the types condition, under bundler and Node resolution', () => {
    const tsc = join(here, '../node_modules/typescript/bin/tsc');
    for (const resolution of [['bundler', 'esnext'], ['node16', 'node16']]) {
      const [moduleResolution, module] = resolution;
      const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--lib', 'es2022,dom',
        '--types', '', '--module', module, '--moduleResolution', moduleResolution, join(app, 'types.ts')],
      { cwd: app, encoding: 'utf8' });
      assert.equal(run.status, 0, `tsc --moduleResolution ${moduleResolution}: ${run.stdout}${run.stderr}`);
    }
  });

  it('runs under Node 20 through its Node entry', () => {
    assert.match(process.versions.node, /^20\./, 'the tests run under Node 20');
    assert.equal(reference.entry, 'node.js');
    assert.equal(reference.secondInstance, true);
    assert.match(reference.errors[0], /^TypeError: cmo: series\[1\] must be a number, got null$/);
    assert.match(reference.errors[1], /^RangeError: cmo: period must be from 1 to 399/);
    assert.match(reference.errors[2], /^KqIndsError \(KqIndsError\): Mobility Oscillator::/);
    assert.equal(reference.disposed, 'Error: kq-inds: this instance was disposed');
  });

  it('runs under Node 18, bit for bit as under Node 20', (t) => {
    if (!node18 || !existsSync(node18)) {
      t.skip('no Node 18 here (scripts/web unpacks Debian 12\'s when apt has it)');
      return;
    }
    assert.match(execFileSync(node18, ['--version'], { encoding: 'utf8' }), /^v18\./);
    assert.deepEqual(runUnder(node18), reference);
  });

  it('bundles with esbuild for the browser, with no warning, and runs there', async () => {
    const out = join(work, 'esbuild');
    mkdirSync(out, { recursive: true });
    const result = await esbuild({
      entryPoints: [join(app, 'main.js')], bundle: true, format: 'esm', outfile: join(out, 'main.js'), logLevel: 'silent',
    });
    assert.deepEqual([...result.warnings, ...result.errors], []);
    assert.doesNotMatch(readFileSync(join(out, 'main.js'), 'utf8'), /node:fs/);
    cpSync(join(app, 'index.html'), join(out, 'index.html'));
    const server = await serve(out);
    try {
      const { entry, ...expected } = reference;
      assert.deepEqual(await computedAt(addressOf(server)), expected);
    } finally {
      server.close();
    }
  });

  it('builds with Vite for production, with no warning, and runs there', async () => {
    const warnings = [];
    await viteBuild({ root: app, configFile: false, logLevel: 'warn', customLogger: keepingLogger(warnings) });
    assert.deepEqual(warnings, []);
    const server = await serve(join(app, 'dist'));
    try {
      const { entry, ...expected } = reference;
      assert.deepEqual(await computedAt(addressOf(server)), expected);
    } finally {
      server.close();
    }
  });

  it('runs on Vite\'s dev server, with no warning', async () => {
    const warnings = [];
    const server = await createServer({
      root: app, configFile: false, logLevel: 'warn', customLogger: keepingLogger(warnings),
      server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
    });
    await server.listen();
    try {
      const { entry, ...expected } = reference;
      assert.deepEqual(await computedAt(server.resolvedUrls.local[0]), expected);
      assert.deepEqual(warnings, []);
    } finally {
      await server.close();
    }
  });
});
