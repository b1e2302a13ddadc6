// The time of each bar for the chart's axis, in UTC seconds, read from the
// file's time columns: a datetime or timestamp column, else date and time
// together, else the date. Times that do not parse, or do not rise from bar
// to bar, give bar numbers instead.

const STAMP = /^(\d{4})[-/](\d{2})[-/](\d{2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?(?:Z|[+-]00:?00)?$/;

// Seconds since the epoch, and whether the text had seconds; null when it is
// no time this reader knows.
function parseTime(text) {
  const match = STAMP.exec(text.trim());
  if (match) {
    const [, y, mo, d, h = '0', mi = '0', s] = match;
    const ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s ?? 0));
    const date = new Date(ms);
    if (date.getUTCDate() !== Number(d) || Number(h) > 23) return null;
    return { seconds: ms / 1000, hasSeconds: s !== undefined && s !== '00' };
  }
  // Epoch seconds (10 digits) or milliseconds (13).
  if (/^\d{10}$/.test(text)) return { seconds: Number(text), hasSeconds: Number(text) % 60 !== 0 };
  if (/^\d{13}$/.test(text)) return { seconds: Math.floor(Number(text) / 1000), hasSeconds: true };
  return null;
}

function column(bars, name) {
  return bars.carried.find((c) => c.name.toLowerCase() === name)?.cells;
}

export function barTimes(bars) {
  const count = bars.close.length;
  const date = column(bars, 'date');
  const time = column(bars, 'time');
  const stamp = column(bars, 'datetime') ?? column(bars, 'timestamp');
  let texts = stamp ?? date;
  if (!stamp && date && time) texts = date.map((d, i) => `${d} ${time[i]}`);
  const byNumber = { times: Float64Array.from({ length: count }, (_, i) => i + 1), kind: 'bars', seconds: false };
  if (!texts) return byNumber;
  const times = new Float64Array(count);
  let intraday = false;
  let seconds = false;
  for (let i = 0; i < count; ++i) {
    const parsed = parseTime(texts[i]);
    if (parsed === null || (i > 0 && parsed.seconds <= times[i - 1])) return byNumber;
    times[i] = parsed.seconds;
    intraday ||= parsed.seconds % 86400 !== 0;
    seconds ||= parsed.hasSeconds;
  }
  return { times, kind: intraday ? 'intraday' : 'day', seconds };
}

const two = (n) => String(n).padStart(2, '0');

// A bar's time as the cursor readout shows it.
export function timeText(kind, seconds, time) {
  if (kind === 'bars') return `bar ${time}`;
  const d = new Date(time * 1000);
  const day = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
  if (kind === 'day') return day;
  return `${day} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}${seconds ? `:${two(d.getUTCSeconds())}` : ''}`;
}
