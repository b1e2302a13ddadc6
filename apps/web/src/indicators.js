// The eight indicators as the page shows them: the export, its parameters
// with the kq tool's defaults, and the package call over the bars.
import { DEFAULTS } from 'kq-inds';

export const INDICATORS = [
  {
    export: 'kq_cmo', title: 'CMO', params: { period: DEFAULTS.cmo.period },
    compute: (kq, b, p) => kq.cmo(b.close, { ...p, raw: true }),
  },
  {
    export: 'kq_dCycleCmo', title: 'Dynamic-cycle CMO', params: { cycle: DEFAULTS.dynamicCycleCmo.cycle },
    compute: (kq, b, p) => kq.dynamicCycleCmo(b.close, p.cycle, { raw: true }),
  },
  {
    export: 'kq_demark', title: 'DeMark oscillator', params: { period: DEFAULTS.demark.period },
    compute: (kq, b, p) => kq.demark(b.high, b.low, { ...p, raw: true }),
  },
  {
    export: 'kq_mo', title: 'Mobility Oscillator', params: { ...DEFAULTS.mobility },
    compute: (kq, b, p) => kq.mobility(b.high, b.low, b.close, { ...p, raw: true }),
  },
  {
    export: 'kq_reactivity', title: 'Reactivity', params: { period: DEFAULTS.reactivity.period },
    compute: (kq, b, p) => kq.reactivity(b.high, b.low, b.volume, { ...p, raw: true }),
  },
  {
    export: 'kq_redunhaar', title: 'Redundant Haar', params: { ...DEFAULTS.redundantHaar },
    compute: (kq, b, p) => kq.redundantHaar(b.close, { ...p, raw: true }),
  },
  {
    export: 'kq_rwihi', title: 'RWI of the highs', params: { period: DEFAULTS.rwiHigh.period },
    compute: (kq, b, p) => kq.rwiHigh(b.high, b.low, { ...p, raw: true }),
  },
  {
    export: 'kq_rwilo', title: 'RWI of the lows', params: { period: DEFAULTS.rwiLow.period },
    compute: (kq, b, p) => kq.rwiLow(b.high, b.low, { ...p, raw: true }),
  },
];
