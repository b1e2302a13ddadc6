// Bar files read by the rules of the kq tool, so that the page and kq agree
// on every file: a header row, columns found by name (ASCII case ignored),
// RFC 4180 quoting, LF or CRLF, blank lines skipped, and every failure named
// by file, line and column.

export class BarFileError extends Error {
  constructor(message) {
    super(message);
    this.name = 'BarFileError';
  }
}

const isBlank = (c) => c === ' ' || c === '\t';

function trimmed(text) {
  let start = 0;
  let end = text.length;
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.slice(start, end);
}

const lower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
const inQuotes = (text) => `"${text}"`;
const fields = (count) => `${count} ${count === 1 ? 'field' : 'fields'}`;

function parseRecords(file, text) {
  if (text.startsWith('\uFEFF')) text = text.slice(1);
  const records = [];
  let line = 1;
  let i = 0;
  const end = text.length;
  while (i < end) {
    const record = { line, fields: [] };
    let anyQuoted = false;
    for (;;) {
      let field = '';
      if (i < end && text[i] === '"') {
        anyQuoted = true;
        for (++i; ; ++i) {
          if (i === end) throw new BarFileError(`${file}:${record.line}: a quoted field is not closed`);
          if (text[i] === '"') {
            if (i + 1 < end && text[i + 1] === '"') {
              field += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] === '\n') ++line;
          field += text[i];
        }
        while (i < end && (isBlank(text[i]) || text[i] === '\r')) ++i;
        if (i < end && text[i] !== ',' && text[i] !== '\n')
          throw new BarFileError(`${file}:${line}: text after the closing quote of a field`);
      } else {
        const start = i;
        while (i < end && text[i] !== ',' && text[i] !== '\n') ++i;
        let raw = text.slice(start, i);
        if (raw.endsWith('\r') && (i === end || text[i] === '\n')) raw = raw.slice(0, -1);
        field = trimmed(raw);
      }
      record.fields.push(field);
      if (i < end && text[i] === ',') {
        ++i;
        continue;
      }
      if (i < end) {
        ++i;
        ++line;
      }
      break;
    }
    if (record.fields.length === 1 && record.fields[0] === '' && !anyQuoted) continue;
    records.push(record);
  }
  return records;
}

// The texts that stand for a missing value (ASCII case ignored).
const MISSING = new Set(['', 'null', 'nan', 'na', 'n/a', '-']);
export const isMissing = (text) => MISSING.has(lower(text));

// What the C++ library's number reader accepts: no sign but '-', no hex,
// inf, infinity and nan in any case, nothing before or after. A cell that is
// just "nan" is missing, but "-nan" and "nan(...)" are numbers.
const NUMBER = /^-?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN](?:\([0-9A-Za-z_]*\))?)$/;

function parseNumber(text) {
  if (!NUMBER.test(text)) return { error: 'not' };
  const body = text.replace(/^-/, '');
  const negative = text.startsWith('-');
  if (/^[nN]/.test(body)) return { value: NaN, negative };
  if (/^[iI]/.test(body)) return { value: negative ? -Infinity : Infinity };
  const value = Number(text);
  // Out of range: beyond the largest double, or a non-zero that rounds to zero.
  if (!Number.isFinite(value) || (value === 0 && /[1-9]/.test(body.split(/[eE]/)[0])))
    return { error: 'range' };
  return { value };
}

export class BarFile {
  // text: the whole file; file: its name in messages.
  static read(file, text) {
    const records = parseRecords(file, text);
    if (records.length === 0)
      throw new BarFileError(`${file}: the file is empty; expected a header row such as date,open,high,low,close,volume`);
    if (records.length === 1) throw new BarFileError(`${file}: no rows of data after the header`);
    const bars = new BarFile();
    bars.file = file;
    bars.header = records[0].fields;
    bars.rows = [];
    for (const record of records.slice(1)) {
      if (record.fields.length !== bars.header.length)
        throw new BarFileError(`${file}:${record.line}: ${fields(record.fields.length)}, but the header has `
          + `${fields(bars.header.length)}`);
      bars.rows.push({ line: record.line, cells: record.fields });
    }
    return bars;
  }

  find(name) {
    let found;
    this.header.forEach((headerName, c) => {
      if (lower(headerName) !== lower(name)) return;
      if (found !== undefined)
        throw new BarFileError(`${this.file}:1: columns ${found + 1} and ${c + 1} are both named ${inQuotes(name)}`);
      found = c;
    });
    return found;
  }

  column(name) {
    const found = this.find(name);
    if (found !== undefined) return found;
    throw new BarFileError(`${this.file}:1: no column ${inQuotes(name)} in the header (${this.header.join(',')})`);
  }

  // The rows whose cells in `columns` all hold a value.
  rowsWithout(columns) {
    return this.rows.filter((row) => columns.every((c) => !isMissing(row.cells[c])));
  }

  where(row, column) {
    return `${this.file}:${row.line}: column ${column + 1} (${this.header[column]}): `;
  }

  doubles(rows, column, missing) {
    const values = new Float64Array(rows.length);
    const bytes = new Uint8Array(values.buffer);
    rows.forEach((row, i) => {
      const text = row.cells[column];
      if (isMissing(text)) {
        if (missing === 'nan') values[i] = NaN;
        else throw new BarFileError(`${this.where(row, column)}${text === '' ? 'empty cell' : inQuotes(text)}, `
          + 'a missing value: --missing nan passes it as NaN, --missing skip drops its bar');
        return;
      }
      const parsed = parseNumber(text);
      if (parsed.error === 'range') throw new BarFileError(`${this.where(row, column)}${inQuotes(text)} is out of the range of a double`);
      if (parsed.error) throw new BarFileError(`${this.where(row, column)}${inQuotes(text)} is not a number`);
      values[i] = parsed.value;
      // kq prints "-nan" back as "-nan"; a JS NaN may lose its sign on the
      // way, so the sign bit is set in place (little-endian, as format.js).
      if (Number.isNaN(parsed.value) && parsed.negative) bytes[i * 8 + 7] |= 0x80;
    });
    return values;
  }
}

// The columns `kq all` reads, in the order it reads them (so the first bad
// cell reported is the one kq reports), and the series of each by the
// missing rule: 'error' stops at a missing cell, 'nan' passes NaN, 'skip'
// drops the row. Only these columns count: a missing value elsewhere is
// carried as it is.
export const INPUT_COLUMNS = ['close', 'high', 'low', 'volume'];
// The columns kq carries to its output ahead of the inputs, in the order it
// looks for them.
const CARRIED_COLUMNS = ['date', 'datetime', 'time', 'timestamp'];

export function readBars(file, text, missing = 'error') {
  const bars = BarFile.read(file, text);
  let { rows } = bars;
  if (missing === 'skip') {
    rows = bars.rowsWithout(INPUT_COLUMNS.map((name) => bars.column(name)));
    if (rows.length === 0) throw new BarFileError(`${file}: every row has a missing value (--missing skip)`);
  }
  // kq looks a column up just before reading it: a bad close is reported
  // ahead of a volume column that is not there.
  const inputColumns = {};
  const series = {};
  for (const name of INPUT_COLUMNS) {
    inputColumns[name] = bars.column(name);
    series[name] = bars.doubles(rows, inputColumns[name], missing);
  }
  const carried = CARRIED_COLUMNS.map((name) => bars.find(name)).filter((c) => c !== undefined).sort((a, b) => a - b);
  const date = bars.find('date');
  // Only the candles show the open, and kq reads no open: a bad one, or a
  // second one, stops nothing.
  const open = bars.header.findIndex((name) => lower(name) === 'open');
  return {
    file,
    header: bars.header,
    inputColumns,
    carried: carried.map((c) => ({ name: bars.header[c], cells: rows.map((row) => row.cells[c]) })),
    dates: date === undefined ? null : rows.map((row) => row.cells[date]),
    open: open < 0 ? null : Float64Array.from(rows, (row) => parseNumber(row.cells[open]).value ?? NaN),
    lines: rows.map((row) => row.line),
    cells: rows.map((row) => row.cells),
    ...series,
  };
}
