// Types of the kq-inds package.

/** Any series: a plain array or a typed array of numbers. */
export type Series = ArrayLike<number>;

/** `raw: true` keeps the library's warm-up marker NO_VALUE instead of NaN. */
export interface RawOption {
  raw?: boolean;
}
export interface PeriodOptions extends RawOption {
  period?: number;
}
export interface MobilityOptions extends RawOption {
  period?: number;
  resolution?: number;
}
export interface HaarOptions extends RawOption {
  scale?: number;
  levels?: number;
}

/** The library's warm-up marker, 3.4e38. */
export const NO_VALUE: number;

export const DEFAULTS: Readonly<{
  cmo: Readonly<{ period: number }>;
  dynamicCycleCmo: Readonly<{ cycle: number }>;
  demark: Readonly<{ period: number }>;
  mobility: Readonly<{ period: number; resolution: number }>;
  reactivity: Readonly<{ period: number }>;
  redundantHaar: Readonly<{ scale: number; levels: number }>;
  rwiHigh: Readonly<{ period: number }>;
  rwiLow: Readonly<{ period: number }>;
}>;

/** A call the library refused; `message` is its line from kq_inds.txt. */
export class KqIndsError extends Error {
  readonly name: 'KqIndsError';
  /** The export that refused, e.g. "kq_cmo". */
  readonly export: string;
}

export interface KqInds {
  readonly NO_VALUE: number;
  readonly DEFAULTS: typeof DEFAULTS;
  readonly KqIndsError: typeof KqIndsError;
  cmo(series: Series, options?: PeriodOptions): Float64Array;
  /** `cycles`: one int per bar, or one int for every bar. */
  dynamicCycleCmo(series: Series, cycles?: Series | number, options?: RawOption): Float64Array;
  demark(high: Series, low: Series, options?: PeriodOptions): Float64Array;
  mobility(high: Series, low: Series, close: Series, options?: MobilityOptions): Float64Array;
  reactivity(high: Series, low: Series, third: Series, options?: PeriodOptions): Float64Array;
  redundantHaar(series: Series, options?: HaarOptions): Float64Array;
  rwiHigh(high: Series, low: Series, options?: PeriodOptions): Float64Array;
  rwiLow(high: Series, low: Series, options?: PeriodOptions): Float64Array;
  /** The module's heap in bytes. */
  heapBytes(): number;
}

/** Loads a fresh WebAssembly module and returns the API bound to it. */
export default function loadKqInds(moduleOptions?: object): Promise<KqInds>;
