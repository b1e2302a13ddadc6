// Run after the module is linked: the .wasm gets the modes of a plain data
// file (the linker marks it executable, and npm pack keeps modes), and its
// bytes go into an ES module in base64 for the entry that carries them.
//   node finish_module.mjs PACKAGE_DIR
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const wasm = join(dir, 'kq_inds_wasm.wasm');
chmodSync(wasm, 0o644);
const base64 = readFileSync(wasm).toString('base64');
const out = join(dir, 'kq_inds_wasm_base64.js');
writeFileSync(out, `// kq_inds_wasm.wasm in base64, written by the build.\nexport default '${base64}';\n`);
chmodSync(out, 0o644);
