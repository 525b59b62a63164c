// The ThemeFile record: validation with its error codes, file parsing and
// serialisation. A validated theme is normalised and frozen.

import { THEME_COLOR_TOKENS, THEME_READING_LIMITS, THEME_TOKEN_NAMES, type ColorToken, type ReadingToken, type ThemeMode } from './theme-tokens';

export type ThemeTokens = Readonly<Record<ColorToken, string> & Record<ReadingToken, number>>;

export interface ThemeFile {
  readonly version: 1;
  readonly name: string;
  readonly mode: ThemeMode;
  readonly tokens: ThemeTokens;
}

export const THEME_ERROR_CODES = [
  'object', 'unknownField', 'version', 'name', 'mode', 'tokens', 'color', 'number', 'range', 'step', 'fileText', 'fileSize', 'json',
] as const;
export type ThemeErrorCode = (typeof THEME_ERROR_CODES)[number];

export type ThemeErrorValues = Partial<Record<'field' | 'min' | 'max' | 'step' | 'version', string | number>>;

/** A refusal of validation or parsing; `message` is for developers only. */
export class ThemeError extends Error {
  constructor(
    readonly code: ThemeErrorCode,
    message: string,
    readonly values: ThemeErrorValues = {},
  ) {
    super(message);
    this.name = 'ThemeError';
  }
}

export const THEME_FILE_MAX_BYTES = 32 * 1024;
const NAME_MAX = 48;
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const TOP_LEVEL_FIELDS = ['version', 'name', 'mode', 'tokens'];

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

function roundHalfUp(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.floor(value * factor + 0.5 + 1e-9) / factor;
}

/** Validates any value as a theme; raises a ThemeError at the first fault. */
export function validateTheme(value: unknown): ThemeFile {
  if (!isPlainObject(value)) throw new ThemeError('object', 'Theme must be a JSON object');
  const extra = Object.keys(value).find((key) => !TOP_LEVEL_FIELDS.includes(key));
  if (extra !== undefined) throw new ThemeError('unknownField', `Theme contains unsupported field: ${extra}`, { field: extra });
  if (value.version !== 1) throw new ThemeError('version', 'Theme version must be 1', { version: 1 });
  const name = typeof value.name === 'string' ? value.name.trim() : '';
  if (name.length < 1 || name.length > NAME_MAX) throw new ThemeError('name', 'Theme name must contain 1 to 48 characters');
  if (value.mode !== 'light' && value.mode !== 'dark') throw new ThemeError('mode', 'Theme mode must be light or dark');
  const tokens = value.tokens;
  if (!isPlainObject(tokens)) throw new ThemeError('tokens', 'Theme tokens must be a JSON object');
  const unknown = Object.keys(tokens).find((key) => !(THEME_TOKEN_NAMES as readonly string[]).includes(key));
  if (unknown !== undefined) {
    throw new ThemeError('unknownField', `Theme tokens contains unsupported field: ${unknown}`, { field: unknown });
  }

  const normalised: Record<string, string | number> = {};
  for (const { token } of THEME_COLOR_TOKENS) {
    const colour = tokens[token];
    if (typeof colour !== 'string' || !HEX_COLOR.test(colour)) {
      throw new ThemeError('color', `${token} must be a six-digit hex color`, { field: token });
    }
    normalised[token] = colour.toLowerCase();
  }
  for (const { token, min, max, step } of THEME_READING_LIMITS) {
    const number = tokens[token];
    if (typeof number !== 'number' || !Number.isFinite(number)) {
      throw new ThemeError('number', `${token} must be a number`, { field: token });
    }
    if (number < min || number > max) {
      throw new ThemeError('range', `${token} must be between ${min} and ${max}`, { field: token, min, max });
    }
    const grid = min + Math.floor((number - min) / step + 0.5) * step;
    if (Math.abs(grid - number) > 1e-7) {
      throw new ThemeError('step', `${token} must use increments of ${step}`, { field: token, step });
    }
    normalised[token] = roundHalfUp(number, 2);
  }
  return Object.freeze({
    version: 1,
    name,
    mode: value.mode,
    tokens: Object.freeze(normalised) as unknown as ThemeTokens,
  });
}

/** Parses the text of a theme file (at most 32 KiB of UTF-8). */
export function parseThemeFile(text: unknown): ThemeFile {
  if (typeof text !== 'string') throw new ThemeError('fileText', 'Theme file must be text');
  if (new TextEncoder().encode(text).length > THEME_FILE_MAX_BYTES) {
    throw new ThemeError('fileSize', 'Theme file must be smaller than 32 KB');
  }
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new ThemeError('json', 'Theme file is not valid JSON');
  }
  return validateTheme(value);
}

/** The export file text: two-space JSON in the fixed key order, one line feed. */
export function serializeTheme(theme: unknown): string {
  return `${JSON.stringify(validateTheme(theme), null, 2)}\n`;
}

/** The catalog key of an error's status message, with its values. */
export function themeErrorMessage(error: unknown): { key: string; values?: ThemeErrorValues } {
  if (error instanceof ThemeError && (THEME_ERROR_CODES as readonly string[]).includes(error.code)) {
    return { key: `themes.error.${error.code}`, values: error.values };
  }
  return { key: 'themes.error.operation' };
}
