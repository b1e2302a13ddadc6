// The page's file reader and number format against the native kq: the same
// files are read alike, refused with the same message, and printed alike.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { BarFile, INPUT_COLUMNS, readBars } from '../src/csv.js';
import { formatDouble } from '../src/format.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const nativeKq = process.env.KQ_INDS_NATIVE_KQ ?? join(root, 'build/release/kq');
const work = mkdtempSync(join(tmpdir(), 'kq-inds-csv-'));
after(() => rmSync(work, { recursive: true, force: true }));

// `kq all` on the file: it prints the columns it read, also when some
// export refuses (exit 2); only a file it cannot read gives no output.
function kqOn(name, text, missing = 'error') {
  writeFileSync(join(work, name), text);
  const run = spawnSync(nativeKq, ['all', name, '--missing', missing], { cwd: work, encoding: 'utf8' });
  assert.notEqual(run.status, null, `kq did not run: ${run.error?.message}`);
  return run;
}

// The values kq reads from each input column, as it prints them: `kq all`
// carries the columns as written, but single commands print what they read
// (reactivity its high, low and volume; redunhaar its close), and these two
// refuse no data.
function kqValues(name, text, missing) {
  const values = {};
  for (const command of [['reactivity', '--period', '1'], ['redunhaar', '--levels', '1', '--scale', '1']]) {
    writeFileSync(join(work, name), text);
    const run = spawnSync(nativeKq, [...command.slice(0, 1), name, ...command.slice(1), '--missing', missing],
      { cwd: work, encoding: 'utf8' });
    assert.equal(run.status, 0, `kq ${command.join(' ')}: ${run.stderr}`);
    const printed = BarFile.read('kq output', run.stdout);
    for (const column of INPUT_COLUMNS) {
      const c = printed.find(column);
      if (c !== undefined) values[column] = printed.rows.map((r) => r.cells[c]);
    }
  }
  return values;
}

const header = 'date,open,high,low,close,volume';
const bars = (rows, head = header) => `${[head, ...rows].join('\n')}\n`;
const row = (close = '10.5', high = '11', low = '10') => `2001-01-01,10,${high},${low},${close},1000`;
const rows = (count, bad) => Array.from({ length: count }, (_, i) => (i === 20 ? bad : row(String(10 + (i % 7) / 8))));
const plain = bars(rows(30, row()));

describe('bar files', () => {
  const cases = [
    ['plain', plain],
    ['CRLF, a byte order mark, blank lines, blanks around cells', `\uFEFF${bars(rows(30, row(' 10.25\t'))).replace(/\n/g, '\r\n')}\r\n\r\n`],
    ['quoted cells with commas, quotes and line breaks', bars(rows(30, '"2001-01-01, ""a""\nday",10,11,10,"10.75",1000'))],
    ['header in another case, extra columns', plain.replace(header, 'Date,OPEN,High,low,CLOSE,Volume')],
    ['numbers kq reads: exponents, inf in any case, -0', bars(rows(30, row('1.05e1', 'inf', '-0'))).replace(/(,10,)11,10,10\.125/, '$1INF,-Infinity,10.125')],
    ['numbers that are not missing values: -nan, nan(...), -inf', bars(rows(30, row('-nan', 'nan(7)', '-inf')))],
    ['an empty file', ''],
    ['a header only', `${header}\n`],
    ['a row of the wrong width', bars(rows(30, '2001-01-01,10,11,10,10.5'))],
    ['a quoted field not closed', bars(rows(30, '2001-01-01,10,11,10,"10.5,1000'))],
    ['text after a closing quote', bars(rows(30, '2001-01-01,10,11,10,"10.5"x,1000'))],
    ['a missing column', plain.replace('volume', 'vol')],
    ['a missing column after a bad close: kq reads the close first', bars(rows(30, row('x'))).replace('volume', 'vol')],
    ['a missing column after a missing close', bars(rows(30, row('null'))).replace('volume', 'vol')],
    ['two columns of one name', plain.replace('open', 'Close')],
    ['two date columns: looked for after the inputs are read', bars(rows(30, row('x')), 'date,Date,high,low,close,volume')],
    ['two open columns, which kq does not read', plain.replace('date,open', 'open,Open')],
    ['date and time columns carried, quoted', bars(rows(30, row()).map((r, i) => `"t,${i}",${r}`), `time,${header},Timestamp`.replace('volume,', 'volume,'))
      .replace(/1000$/gm, '1000,x')],
    ['every row with a missing value', bars(rows(30, row('')).map(() => row('N/A')))],
    ['a missing value in a column kq does not read', bars(rows(30, 'null,-,11,10,10.5,1000'))],
    ...['', 'null', 'NULL', 'NaN', 'na', 'n/A', '-'].map((token) => [`"${token}" in the high column`, bars(rows(30, row('10', token)))]),
    ['a missing value and a bad cell in one row', bars(rows(30, row('x', 'NA')))],
    ['a plus sign', bars(rows(30, row('+10.5')))],
    ['hex', bars(rows(30, row('0x10')))],
    ['trailing text', bars(rows(30, row('10.5x')))],
    ['out of range', bars(rows(30, row('1e400')))],
    ['a bad high before a bad close: kq reads the close column first', bars(rows(30, row('x', 'y')))],
  ];
  it('read as kq reads them under each --missing, or refused with kq\'s message', () => {
    for (const [name, text] of cases) {
      for (const missing of ['error', 'nan', 'skip']) {
        const what = `${name}, --missing ${missing}`;
        const native = kqOn('bars.csv', text, missing);
        let page;
        try {
          page = readBars('bars.csv', text, missing);
        } catch (error) {
          assert.equal(native.status, 1, `${what}: the page refuses (${error.message}), kq does not`);
          // kq adds how its command line names another column; the page has none.
          const message = native.stderr.trim().replace(/^kq: /, '').replace(/; --\w+ COLUMN names the one that holds it$/, '');
          assert.equal(error.message, message, what);
          continue;
        }
        assert.notEqual(native.status, 1, `${what}: kq refuses (${native.stderr.trim()}), the page does not`);
        // kq quotes the cells as they need; the reader under test reads them back.
        const printed = BarFile.read('kq output', native.stdout);
        const cells = (column) => printed.rows.map((r) => r.cells[printed.column(column)]);
        // Under skip a single command drops only the rows its own columns
        // miss; which rows kq all keeps is held below, cell by cell, and the
        // values are those read under nan.
        if (missing !== 'skip') {
          const values = kqValues('bars.csv', text, missing);
          for (const column of INPUT_COLUMNS)
            assert.deepEqual(Array.from(page[column], formatDouble), values[column], `${what}: ${column}`);
        }
        for (const carried of page.carried) assert.deepEqual(carried.cells, cells(carried.name), `${what}: ${carried.name}`);
        // kq carries every column of the file as written, open included.
        const read = printed.header.filter((column) => !column.startsWith('kq_'));
        assert.deepEqual(read, page.header, `${what}: kq carries ${read}`);
        for (const [c, name] of page.header.entries()) {
          assert.deepEqual(page.cells.map((row) => row[c]), printed.rows.map((row) => row.cells[c]),
            `${what}: ${name} as written`);
        }
      }
    }
  });
});

describe('number format', () => {
  it('is the text kq prints, for every kind of double', () => {
    const values = ['0.1', '100', '1234567', '1e-07', '0.000001', '1e21', '1e22', '123456789012345680000',
      '5e-324', '2.2250738585072014e-308', '1.7976931348623157e+308', '-0', '0', '-12.5', '3.4e+38',
      '0.30000000000000004', '9007199254740993', '1e+16', '12345678901234567', 'inf', '-inf', 'nan', '-nan'];
    // And doubles of every magnitude, with many digits.
    let state = 7;
    for (let i = 0; i < 300; ++i) {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      const exponent = (state % 640) - 325;
      values.push(String((state / 2 ** 32 - 0.5) * 10 ** exponent));
    }
    const text = bars(values.map((v, i) => `d${i},1,2,1,${v},1`));
    assert.deepEqual(Array.from(readBars('numbers.csv', text, 'nan').close, formatDouble),
      kqValues('numbers.csv', text, 'nan').close);
  });
});
