import * as kqInds from 'kq-inds';

import { run } from './compute.js';

run(kqInds).then((result) => {
  document.body.dataset.result = JSON.stringify(result);
}, (error) => {
  document.body.dataset.error = String(error?.stack ?? error);
});
