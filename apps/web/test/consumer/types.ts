// The package's declarations as a TypeScript user meets them: found through
// the "types" condition, the default and the named export, the options'
// types, and what they must refuse.
import loadKqInds, { DEFAULTS, INDICATORS, KqIndsError, loadKqInds as named, type KqInds } from 'kq-inds';

export async function typed(close: number[]): Promise<number> {
  const kq: KqInds = await loadKqInds();
  const other: KqInds = await named();
  const cmo: Float64Array = kq.cmo(close, { period: DEFAULTS.cmo.period, raw: true });
  const mobility: Float64Array = kq.mobility(close, close, close, { resolution: 7 });
  kq.dynamicCycleCmo(close, 20);
  kq.dynamicCycleCmo(close, Int32Array.of(4, 4));
  const sizeMin: number | null = INDICATORS[0].sizeMin;
  // @ts-expect-error an option the function does not take
  kq.cmo(close, { periods: 3 });
  // @ts-expect-error a number where the options belong
  kq.cmo(close, 14);
  // @ts-expect-error an option that is no number
  kq.cmo(close, { period: '14' });
  // @ts-expect-error loadKqInds takes no arguments
  await loadKqInds({});
  try {
    kq.mobility(close, close, close);
  } catch (error) {
    if (error instanceof KqIndsError) return error.export.length;
  }
  kq.dispose();
  other.dispose();
  return cmo.length + mobility.length + (sizeMin ?? 0);
}
