import * as kqInds from 'kq-inds';

import { run } from './compute.js';

const result = await run(kqInds);
result.entry = new URL(import.meta.resolve('kq-inds')).pathname.split('/').pop();
console.log(JSON.stringify(result));
