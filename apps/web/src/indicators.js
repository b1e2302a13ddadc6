// The indicators as the page shows them, all from the package's table: the
// export, its title, its parameters with their defaults, and the package call
// over the bars (each double series read from the column kq reads it from;
// an int series is a parameter here, one value for every bar).
import { DEFAULTS, INDICATORS as TABLE } from 'kq-inds';

export const INDICATORS = TABLE.map((indicator) => ({
  export: indicator.export,
  title: indicator.title,
  params: { ...DEFAULTS[indicator.function] },
  compute(kq, bars, params) {
    const series = indicator.inputs.map((input) =>
      input.element === 'int' ? params[input.constantName] : bars[input.column]);
    const options = Object.fromEntries(indicator.parameters.map(({ name }) => [name, params[name]]));
    return kq[indicator.function](...series, { ...options, raw: true });
  },
}));
