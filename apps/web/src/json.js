// An export's values as the page publishes them for tests: JSON, null for
// warm-up bars, a refused export null as a whole, "NaN" and "Infinity" as
// strings, -0 kept.
import { NO_VALUE } from 'kq-inds';

export function resultJson(values) {
  if (!values) return 'null';
  const parts = new Array(values.length);
  for (let i = 0; i < values.length; ++i) {
    const v = values[i];
    // String() spells a finite double as JSON does, but for -0.
    if (v === NO_VALUE) parts[i] = 'null';
    else if (Number.isFinite(v) && v !== 0) parts[i] = String(v);
    else if (v === 0) parts[i] = Object.is(v, -0) ? '-0' : '0';
    else parts[i] = Number.isNaN(v) ? '"NaN"' : v > 0 ? '"Infinity"' : '"-Infinity"';
  }
  return `[${parts.join(',')}]`;
}
