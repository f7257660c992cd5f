// How the benchmarks report a series of times.

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** "NAME, N rounds: median …, min …, max …" in milliseconds with `decimals` places; `highest` names the largest. */
export function summary(name, times, { decimals = 1, highest = "max" } = {}) {
  const sorted = [...times].sort((a, b) => a - b);
  const ms = (value) => `${value.toFixed(decimals)} ms`;
  return (
    `${name}, ${times.length} rounds: median ${ms(median(times))}, ` +
    `min ${ms(sorted[0])}, ${highest} ${ms(sorted[sorted.length - 1])}`
  );
}
