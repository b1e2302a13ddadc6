// The results the page publishes for tests: each export's values as JSON in
// a <pre> of its own inside #kq-results (null for warm-up bars, a refused
// export null as a whole, "NaN" and "Infinity" as strings, -0 kept). At
// 100,000 bars a column's text takes a frame or two to make, so a worker
// makes it, and the page keeps drawing and taking keys meanwhile.
import { NO_VALUE } from 'kq-inds';

const WORKER = `
const NO_VALUE = ${NO_VALUE};
onmessage = ({ data: { id, values } }) => {
  let text = 'null';
  if (values) {
    const parts = new Array(values.length);
    for (let i = 0; i < values.length; ++i) {
      const v = values[i];
      // String() spells a finite double as JSON does, but for -0.
      if (v === NO_VALUE) parts[i] = 'null';
      else if (Number.isFinite(v) && v !== 0) parts[i] = String(v);
      else if (v === 0) parts[i] = Object.is(v, -0) ? '-0' : '0';
      else parts[i] = Number.isNaN(v) ? '"NaN"' : v > 0 ? '"Infinity"' : '"-Infinity"';
    }
    text = '[' + parts.join(',') + ']';
  }
  postMessage({ id, text });
};`;

export class ResultsWriter {
  constructor(container, exportNames) {
    this.pres = new Map(exportNames.map((name) => {
      const pre = document.createElement('pre');
      pre.dataset.export = name;
      container.append(pre);
      return [name, pre];
    }));
    this.latest = new Map(); // the id of each export's last write
    this.waiting = new Map(); // id -> settles the write's promise
    this.next = 0;
    this.worker = new Worker(URL.createObjectURL(new Blob([WORKER], { type: 'text/javascript' })));
    this.worker.onmessage = ({ data: { id, text } }) => {
      const { name, settle } = this.waiting.get(id);
      this.waiting.delete(id);
      const current = this.latest.get(name) === id;
      if (current) this.pres.get(name).textContent = text;
      settle(current);
    };
  }

  // Writes one export's values (a Float64Array with NO_VALUE, or null);
  // true once written, false when a later write or clear() came first.
  write(name, values) {
    const id = ++this.next;
    this.latest.set(name, id);
    return new Promise((settle) => {
      this.waiting.set(id, { name, settle });
      const copy = values ? values.slice() : null;
      this.worker.postMessage({ id, values: copy }, copy ? [copy.buffer] : []);
    });
  }

  // Empties every <pre>; writes under way are dropped.
  clear() {
    this.latest.clear();
    for (const pre of this.pres.values()) pre.textContent = '';
  }
}
