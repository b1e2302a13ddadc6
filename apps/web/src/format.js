// Numbers and cells as the kq tool writes them, so that a downloaded CSV is
// the text `kq all` prints for the same file.

const bits = new Float64Array(1);
const sign = new Uint8Array(bits.buffer);

// The shortest text that reads back to the same double, in fixed or
// scientific notation, whichever is shorter (fixed on a tie), with an
// exponent of at least two digits: the C++ library's shortest form.
export function formatDouble(value) {
  if (Number.isNaN(value)) {
    bits[0] = value;
    return sign[7] & 0x80 ? '-nan' : 'nan';
  }
  if (value === Infinity) return 'inf';
  if (value === -Infinity) return '-inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const minus = value < 0 ? '-' : '';
  const [mantissa, exponentText] = Math.abs(value).toExponential().split('e');
  const digits = mantissa.replace('.', '');
  const exponent = Number(exponentText);
  const scientific = `${minus}${digits[0]}${digits.length > 1 ? `.${digits.slice(1)}` : ''}e`
    + `${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
  let fixed;
  // A whole number in fixed notation is printed exactly, all its digits,
  // as many as the shortest digits padded with zeros.
  if (exponent >= digits.length - 1) fixed = BigInt(Math.abs(value)).toString();
  else if (exponent >= 0) fixed = `${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
  else fixed = `0.${'0'.repeat(-exponent - 1)}${digits}`;
  fixed = minus + fixed;
  return fixed.length <= scientific.length ? fixed : scientific;
}

export function csvCell(text) {
  if (!/[",\r\n]/.test(text)) return text;
  return `"${text.replace(/"/g, '""')}"`;
}
