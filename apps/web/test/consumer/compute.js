// What the tiny app computes, the same in every host it runs in: every
// function of the package on one series, as the bits of each double, and
// what a few wrong calls throw.
export async function run(kqInds) {
  const { default: load, loadKqInds, KqIndsError, INDICATORS } = kqInds;
  const kq = await load();
  const other = await loadKqInds();
  // A random walk in exact steps: no Math function, whose last bits may
  // differ between JavaScript engines.
  let state = 7;
  let price = 100;
  const close = Array.from({ length: 400 }, () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    price += ((state >>> 16) % 257 - 128) / 64;
    return price;
  });
  const bars = { close, high: close.map((x, i) => x + 1 + (i % 3) / 4), low: close.map((x) => x - 1),
    volume: close.map((_, i) => 1000 + ((i * 37) % 500)) };
  const bits = (values) => Array.from(new BigUint64Array(Float64Array.from(values).buffer), (b) => b.toString(16)).join(' ');
  const result = {};
  for (const indicator of INDICATORS) {
    const series = indicator.inputs.map((input) => (input.element === 'int' ? undefined : bars[input.column]));
    result[indicator.function] = bits(kq[indicator.function](...series));
  }
  result.secondInstance = bits(other.cmo(close)) === result.cmo;
  const thrown = (call) => {
    try {
      call();
      return 'nothing';
    } catch (error) {
      return `${error.name}${error instanceof KqIndsError ? ' (KqIndsError)' : ''}: ${error.message}`;
    }
  };
  const flat = Array(30).fill(100);
  result.errors = [thrown(() => kq.cmo([1, null, 3])), thrown(() => kq.cmo(close, { period: 0 })),
    thrown(() => kq.mobility(flat, flat, flat))];
  kq.dispose();
  other.dispose();
  result.disposed = thrown(() => kq.cmo(close));
  return result;
}
