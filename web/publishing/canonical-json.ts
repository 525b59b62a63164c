// JSON with every object's keys sorted at every depth and no spaces, so one
// value always gives one text (stored settings, archived sites).

function sorted(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sorted);
  if (typeof value !== 'object' || value === null) return value;
  const entries = Object.entries(value as Record<string, unknown>).filter(([, item]) => item !== undefined);
  return Object.fromEntries(entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([key, item]) => [key, sorted(item)]));
}

export function canonicalJson(value: unknown): string {
  return JSON.stringify(sorted(value));
}
