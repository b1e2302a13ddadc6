// kq-inds under Node: the module's bytes are read from the .wasm beside
// this file.
import { readFile } from 'node:fs/promises';

import { makeLoadKqInds } from './core.js';

export { DEFAULTS, INDICATORS, KqIndsError, NO_VALUE } from './core.js';

export const loadKqInds = makeLoadKqInds(() => readFile(new URL('./kq_inds_wasm.wasm', import.meta.url)));
export default loadKqInds;
