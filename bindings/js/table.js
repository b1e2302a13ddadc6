// Generated from src/indicators/table.toml by tools/gen; do not edit.
//
// The indicators in ordinal order, as the package offers them: the function,
// the export it computes and its title; the fewest bars a call accepts (null:
// any); the series it takes, in argument order (an int series may also be one
// number for every bar, `constant` when omitted); the options with their
// defaults and ranges (`max` a number, or null and `maxExpression` the bound
// that depends on the call, or no bound at all). core.js builds the functions,
// their checks and DEFAULTS from it; the module's entry takes the ordinal.
export const INDICATORS = [
  {
    ordinal: 1,
    function: 'cmo',
    export: 'kq_cmo',
    title: 'Chande momentum oscillator',
    summary: 'Chande momentum oscillator of one series, from -100 to 100',
    sizeMin: 2,
    inputs: [
      { name: 'series', element: 'double', column: 'close' },
    ],
    parameters: [
      {
        name: 'period',
        default: 14,
        min: 1,
        max: null,
        maxExpression: 'size - 1',
        help: 'one-bar moves in the window',
      },
    ],
  },
  {
    ordinal: 2,
    function: 'dynamicCycleCmo',
    export: 'kq_dCycleCmo',
    title: 'CMO whose window is half a per-bar cycle',
    summary: 'CMO whose window at each bar is half that bar\'s cycle length, from -100 to 100',
    sizeMin: 1,
    inputs: [
      { name: 'series', element: 'double', column: 'close' },
      { name: 'cycles', element: 'int', column: '', constant: 20, constantName: 'cycle', min: 2 },
    ],
    parameters: [],
  },
  {
    ordinal: 3,
    function: 'demark',
    export: 'kq_demark',
    title: 'DeMark oscillator',
    summary: 'DeMark oscillator of highs and lows, from 0 to 100',
    sizeMin: 2,
    inputs: [
      { name: 'high', element: 'double', column: 'high' },
      { name: 'low', element: 'double', column: 'low' },
    ],
    parameters: [
      {
        name: 'period',
        default: 14,
        min: 1,
        max: null,
        maxExpression: 'size - 1',
        help: 'one-bar moves in the window',
      },
    ],
  },
  {
    ordinal: 4,
    function: 'mobility',
    export: 'kq_mo',
    title: 'Mobility Oscillator',
    summary: 'Mobility Oscillator: the close against the peak of the window\'s price distribution, from -100 to 100',
    sizeMin: null,
    inputs: [
      { name: 'high', element: 'double', column: 'high' },
      { name: 'low', element: 'double', column: 'low' },
      { name: 'close', element: 'double', column: 'close' },
    ],
    parameters: [
      { name: 'period', default: 10, min: 5, max: null, maxExpression: '', help: 'bars in the window' },
      { name: 'resolution', default: 20, min: 3, max: null, maxExpression: '', help: 'price bins' },
    ],
  },
  {
    ordinal: 5,
    function: 'reactivity',
    export: 'kq_reactivity',
    title: 'reactivity',
    summary: 'reactivity: the midpoint\'s change over the window, weighted by the bar\'s share of the window\'s range, against the third series relative to its window mean',
    sizeMin: 2,
    inputs: [
      { name: 'high', element: 'double', column: 'high' },
      { name: 'low', element: 'double', column: 'low' },
      { name: 'third', element: 'double', column: 'volume' },
    ],
    parameters: [
      { name: 'period', default: 14, min: 1, max: null, maxExpression: 'size - 1', help: 'bars in the window' },
    ],
  },
  {
    ordinal: 6,
    function: 'redundantHaar',
    export: 'kq_redunhaar',
    title: 'redundant Haar transform, one scale',
    summary: 'one scale of a causal redundant Haar decomposition: a pass\'s detail or the last smooth; no warm-up',
    sizeMin: 4,
    inputs: [
      { name: 'series', element: 'double', column: 'close' },
    ],
    parameters: [
      {
        name: 'scale',
        default: 4,
        min: 0,
        max: null,
        maxExpression: 'levels',
        help: 'the detail of that pass, or at levels the smooth left after the last pass',
      },
      {
        name: 'levels',
        default: 4,
        min: 1,
        max: 16,
        maxExpression: '',
        help: 'averaging passes, with lags 1, 2, 4, ...',
      },
    ],
  },
  {
    ordinal: 7,
    function: 'rwiHigh',
    export: 'kq_rwihi',
    title: 'random walk index of the highs',
    summary: 'random walk index of the highs',
    sizeMin: 2,
    inputs: [
      { name: 'high', element: 'double', column: 'high' },
      { name: 'low', element: 'double', column: 'low' },
    ],
    parameters: [
      { name: 'period', default: 14, min: 1, max: null, maxExpression: 'size - 1', help: 'bars in the window' },
    ],
  },
  {
    ordinal: 8,
    function: 'rwiLow',
    export: 'kq_rwilo',
    title: 'random walk index of the lows',
    summary: 'random walk index of the lows',
    sizeMin: 2,
    inputs: [
      { name: 'high', element: 'double', column: 'high' },
      { name: 'low', element: 'double', column: 'low' },
    ],
    parameters: [
      { name: 'period', default: 14, min: 1, max: null, maxExpression: 'size - 1', help: 'bars in the window' },
    ],
  },
];
