/** The longest JSON text, in UTF-16 code units, that one message may hold unless a caller says otherwise. */
export const DEFAULT_MESSAGE_LIMIT = 256_000;

/**
 * A fresh copy of `value` made through its JSON text, so that nothing but
 * plain data crosses between the page and an extension's frame. Undefined
 * stays undefined; a value without a JSON form (a cycle, a function, a big
 * integer) fails with a type error, one whose text exceeds `limit` with a
 * range error.
 */
export function cloneJsonMessage<T>(value: T, limit: number = DEFAULT_MESSAGE_LIMIT): T {
  if (value === undefined) return value;
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    text = undefined;
  }
  if (text === undefined) throw new TypeError('Messages must be JSON-compatible');
  if (text.length > limit) throw new RangeError('Plugin message is too large');
  return JSON.parse(text) as T;
}
