// Lengths of texts from a manifest or a registration count characters
// (code points), so a cut never splits a surrogate pair.

const SURROGATE_PAIR = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;

export function charCount(text: string): number {
  return text.length - (text.match(SURROGATE_PAIR)?.length ?? 0);
}

/** The first `limit` characters of `text`. */
export function takeChars(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return Array.from(text).slice(0, limit).join('');
}

/** `value` cut to `limit` characters when it is a string, else the empty text. */
export function optionalText(value: unknown, limit: number): string {
  return typeof value === 'string' ? takeChars(value, limit) : '';
}

/** "{subject} must be an object" unless `value` is an object that is not an array. */
export function requireObject(value: unknown, subject: string): asserts value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new TypeError(`${subject} must be an object`);
}
