// The checks every publishing value passes: plain text fields, paths that
// reach a command line, and bounded numbers. Each failure throws an Error
// whose message names the field.

const LINE_BREAK_OR_NUL = /[\u0000\r\n]/;
const UNSAFE_PATH = /[\u0000\r\n;&|`$<>]/;

/** A trimmed text of 1 to `limit` characters without NUL, CR or LF. */
export function checkText(value: unknown, field: string, limit: number): string {
  if (typeof value !== 'string') throw new Error(`${field} must be text`);
  const text = value.trim();
  if (!text || text.length > limit || LINE_BREAK_OR_NUL.test(text)) throw new Error(`${field} is invalid`);
  return text;
}

/** Like `checkText`, but null, undefined and empty text count as absent. */
export function optionalText(value: unknown, field: string, limit: number): string | null {
  if (value === null || value === undefined || value === '') return null;
  return checkText(value, field, limit);
}

/**
 * A path that may be handed to a command line: text of at most 4096
 * characters, no shell metacharacters, no leading "-" (it would read as an
 * option) and no ".." segment.
 */
export function checkSafePath(value: unknown, field: string): string {
  const path = checkText(value, field, 4096);
  if (UNSAFE_PATH.test(path) || path.startsWith('-')) throw new Error(`${field} contains unsafe characters`);
  if (path.replace(/\\/g, '/').split('/').includes('..')) throw new Error(`${field} must not traverse parent folders`);
  return path;
}

export function optionalSafePath(value: unknown, field: string): string | null {
  return value === null || value === undefined || value === '' ? null : checkSafePath(value, field);
}

/** A finite number from `min` to `max`. */
export function checkNumber(value: unknown, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) {
    throw new Error(`Expected a number between ${min} and ${max}`);
  }
  return value;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
