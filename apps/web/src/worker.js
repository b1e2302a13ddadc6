// The page's computations, off its main thread, so that it draws and takes
// keys while an indicator is computed: the worker holds the bars of the file
// shown and the one instance of the package's module, computes what the
// page asks, and answers with the result, then with its JSON for tests.
//   { bars }                         the bars of a new file
//   { id, index, params }            compute INDICATORS[index]
//   → { id, result } or { id, error }, then { id, text }
import loadKqInds, { KqIndsError } from 'kq-inds';

import { INDICATORS } from './indicators.js';
import { resultJson } from './json.js';

const kq = loadKqInds();
let bars = null;

onmessage = async ({ data }) => {
  if (data.bars) {
    bars = data.bars;
    return;
  }
  const { id, index, params } = data;
  let result;
  try {
    result = INDICATORS[index].compute(await kq, bars, params);
  } catch (error) {
    if (!(error instanceof KqIndsError || error instanceof RangeError || error instanceof TypeError)) throw error;
    postMessage({ id, error: error.message });
    postMessage({ id, text: 'null' });
    return;
  }
  const copy = result.slice();
  postMessage({ id, result: copy }, [copy.buffer]);
  postMessage({ id, text: resultJson(result) });
};
