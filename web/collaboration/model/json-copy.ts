// Every value a session takes in or sends out passes through JSON: the copy
// shares nothing with the caller, and its UTF-8 size is checked on the way.

/** Texts of ASCII alone, whose UTF-8 size is their length; the pattern reads a long text many times faster than the count below. */
const ASCII = /^[\x00-\x7f]*$/;

/** The UTF-8 size of `text` without encoding it. */
export function utf8ByteLength(text: string): number {
  if (ASCII.test(text)) return text.length;
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** The JSON text of `value`; throws when it has none. */
export function jsonText(value: unknown): string {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    text = undefined;
  }
  if (typeof text !== 'string') throw new Error('Collaboration payload must be JSON-compatible');
  return text;
}

/** A deep copy of `value` through JSON, refused when its text exceeds `limitBytes`. */
export function copyJson<T>(value: T, limitBytes: number): T {
  const text = jsonText(value);
  // A text of n code units holds at most 3n bytes; most copies skip the count.
  if (text.length * 3 > limitBytes && utf8ByteLength(text) > limitBytes) throw new Error('Collaboration payload is too large');
  return JSON.parse(text) as T;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Whether every text in `value`, keys included, is well-formed: a lone surrogate can never be saved as UTF-8. */
export function isWellFormedValue(value: unknown): boolean {
  const stack = [value];
  while (stack.length > 0) {
    const item = stack.pop();
    if (typeof item === 'string') {
      if (!item.isWellFormed()) return false;
    } else if (Array.isArray(item)) stack.push(...item);
    else if (isPlainObject(item)) {
      for (const [key, field] of Object.entries(item)) {
        if (!key.isWellFormed()) return false;
        stack.push(field);
      }
    }
  }
  return true;
}

/** A copy of `value` as `copyJson` makes it, with each lone surrogate of its texts replaced by U+FFFD, as a saved file holds it. */
export function wellFormedCopy<T>(value: T, limitBytes: number): T {
  const copy = copyJson(value, limitBytes);
  return JSON.parse(JSON.stringify(copy), (_key, item: unknown) => (typeof item === 'string' ? item.toWellFormed() : item)) as T;
}
