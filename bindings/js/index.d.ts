// Types of the kq-inds package. The indicators' part comes from the
// indicator table (tools/gen/outputs/js.py).

/** Any series: a plain array or a typed array of numbers. */
export type Series = ArrayLike<number>;

/** `raw: true` keeps the library's warm-up marker NO_VALUE instead of NaN. */
export interface RawOption {
  raw?: boolean;
}

/** A series an indicator takes, in argument order. */
export interface IndicatorInput {
  readonly name: string;
  /** "double", or "int" for a series of ints (which may also be one number for every bar). */
  readonly element: 'double' | 'int';
  /** The CSV column `kq` reads it from by default; "" for none. */
  readonly column: string;
  /** An int series: the value every bar gets when it is omitted. */
  readonly constant?: number;
  /** An int series: the smallest value a bar may hold. */
  readonly min?: number;
}

/** An option of an indicator: one C int. */
export interface IndicatorParameter {
  readonly name: string;
  readonly default: number;
  readonly min: number;
  /** A constant upper bound, or null. */
  readonly max: number | null;
  /** With `max` null: the bound that depends on the call ("size - 1", another option's name), or "" for none. */
  readonly maxExpression: string;
  readonly help: string;
}

/** One row of the indicator table. */
export interface Indicator {
  readonly ordinal: number;
  /** The package's function, e.g. "cmo". */
  readonly function: string;
  /** The library's export, e.g. "kq_cmo". */
  readonly export: string;
  readonly title: string;
  readonly summary: string;
  /** The fewest bars a call accepts, or null for any number. */
  readonly sizeMin: number | null;
  readonly inputs: readonly IndicatorInput[];
  readonly parameters: readonly IndicatorParameter[];
}

/** The indicators, in ordinal order. */
export const INDICATORS: readonly Indicator[];

/** The library's warm-up marker, 3.4e38. */
export const NO_VALUE: number;

/**
 * A call the library refused on the data (or for want of memory); `message` is the library's own message. Arguments
 * of the wrong type throw TypeError, and values outside the table's ranges RangeError, before the library is called.
 */
export class KqIndsError extends Error {
  readonly name: 'KqIndsError';
  /** The export that refused, e.g. "kq_cmo". */
  readonly export: string;
}

// Generated from src/indicators/table.toml by tools/gen; do not edit.
/** The options of cmo. */
export interface CmoOptions extends RawOption {
  /** one-bar moves in the window: from 1 to `size` - 1; default 14. */
  period?: number;
}

/** dynamicCycleCmo takes no options but `raw`. */
export type DynamicCycleCmoOptions = RawOption;

/** The options of demark. */
export interface DemarkOptions extends RawOption {
  /** one-bar moves in the window: from 1 to `size` - 1; default 14. */
  period?: number;
}

/** The options of mobility. */
export interface MobilityOptions extends RawOption {
  /** bars in the window: 5 or more; default 10. */
  period?: number;
  /** price bins: 3 or more; default 20. */
  resolution?: number;
}

/** The options of reactivity. */
export interface ReactivityOptions extends RawOption {
  /** bars in the window: from 1 to `size` - 1; default 14. */
  period?: number;
}

/** The options of redundantHaar. */
export interface RedundantHaarOptions extends RawOption {
  /** the detail of that pass, or at levels the smooth left after the last pass: from 0 to `levels`; default 4. */
  scale?: number;
  /** averaging passes, with lags 1, 2, 4, ...: from 1 to 16; default 4. */
  levels?: number;
}

/** The options of rwiHigh. */
export interface RwiHighOptions extends RawOption {
  /** bars in the window: from 1 to `size` - 1; default 14. */
  period?: number;
}

/** The options of rwiLow. */
export interface RwiLowOptions extends RawOption {
  /** bars in the window: from 1 to `size` - 1; default 14. */
  period?: number;
}

/** The defaults of every function: its options, and the value an int series gives every bar when it is omitted. */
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

/** The indicators' functions, bound to one module. */
export interface KqIndsFunctions {
  /** Chande momentum oscillator of one series, from -100 to 100 (kq_cmo). */
  cmo(series: Series, options?: CmoOptions): Float64Array;
  /**
   * CMO whose window at each bar is half that bar's cycle length, from -100 to 100 (kq_dCycleCmo). `cycles`: one int
   * per bar, or one int for every bar (2 or more; default 20).
   */
  dynamicCycleCmo(series: Series, cycles?: Series | number, options?: DynamicCycleCmoOptions): Float64Array;
  /** DeMark oscillator of highs and lows, from 0 to 100 (kq_demark). */
  demark(high: Series, low: Series, options?: DemarkOptions): Float64Array;
  /** Mobility Oscillator: the close against the peak of the window's price distribution, from -100 to 100 (kq_mo). */
  mobility(high: Series, low: Series, close: Series, options?: MobilityOptions): Float64Array;
  /**
   * reactivity: the midpoint's change over the window, weighted by the bar's share of the window's range, against the
   * third series relative to its window mean (kq_reactivity).
   */
  reactivity(high: Series, low: Series, third: Series, options?: ReactivityOptions): Float64Array;
  /**
   * one scale of a causal redundant Haar decomposition: a pass's detail or the last smooth; no warm-up (kq_redunhaar).
   */
  redundantHaar(series: Series, options?: RedundantHaarOptions): Float64Array;
  /** random walk index of the highs (kq_rwihi). */
  rwiHigh(high: Series, low: Series, options?: RwiHighOptions): Float64Array;
  /** random walk index of the lows (kq_rwilo). */
  rwiLow(high: Series, low: Series, options?: RwiLowOptions): Float64Array;
}
// End of the generated declarations.

export interface KqInds extends KqIndsFunctions {
  readonly NO_VALUE: number;
  readonly DEFAULTS: typeof DEFAULTS;
  readonly INDICATORS: typeof INDICATORS;
  readonly KqIndsError: typeof KqIndsError;
  /** The module's heap in bytes. */
  heapBytes(): number;
  /** Lets this instance's memory go; every later call throws. */
  dispose(): void;
}

/**
 * Instantiates the WebAssembly module with a memory of its own and returns the API bound to it. The module is compiled
 * once per page (or process), on the first call; later calls share it.
 */
export function loadKqInds(): Promise<KqInds>;
export default loadKqInds;
