// kq-inds: the kq_inds indicators compiled to WebAssembly. This entry, for
// browsers, bundlers and any other host, carries the module's bytes itself
// (kq_inds_wasm_base64.js), so it needs no file beside the bundle, no
// fetch and nothing of Node's.
import wasmBase64 from './kq_inds_wasm_base64.js';
import { makeLoadKqInds } from './core.js';

export { DEFAULTS, INDICATORS, KqIndsError, NO_VALUE } from './core.js';

function decoded(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export const loadKqInds = makeLoadKqInds(() => decoded(wasmBase64));
export default loadKqInds;
