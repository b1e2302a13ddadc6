// Builds the page into a folder: the bundle of the page and the chart
// library, that of its worker and the kq-inds package (whose browser entry
// carries the module's bytes); the page and the bundled bars.
//   node apps/web/build.mjs --package build/wasm/bindings/js/package --out build/web
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { values } = parseArgs({
  options: {
    package: { type: 'string', default: join(root, 'build/wasm/bindings/js/package') },
    out: { type: 'string', default: join(root, 'build/web') },
  },
});
const packageDir = resolve(values.package);
const out = resolve(values.out);
mkdirSync(out, { recursive: true });

await build({
  // The page, and the worker that computes for it.
  entryPoints: { app: join(here, 'src/main.js'), worker: join(here, 'src/worker.js') },
  outdir: out,
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: 'es2020',
  minify: !process.env.KQ_INDS_WEB_DEBUG,
  legalComments: 'linked',
  alias: { 'kq-inds': join(packageDir, 'index.js') },
  logLevel: 'warning',
});
for (const file of ['index.html', 'style.css']) copyFileSync(join(here, file), join(out, file));
copyFileSync(join(root, 'data/msft.csv'), join(out, 'msft.csv'));
console.log(`web: the page is in ${out}`);
