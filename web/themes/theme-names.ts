// Naming rules of custom themes: unique names, lookup by name, the saved
// list's normalisation and export file names.

import { validateTheme, type ThemeFile } from './theme-file';

export const CUSTOM_THEMES_MAX = 32;
const DEFAULT_NAME = 'My theme';

function fold(name: string): string {
  return name.trim().toLocaleLowerCase();
}

/** The first `units` UTF-16 units of `text`, one fewer where the cut would split a surrogate pair. */
function cut(text: string, units: number): string {
  const end = Math.min(units, text.length);
  const code = text.charCodeAt(end - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff && end < text.length ? end - 1 : end);
}

/** A name not yet taken (ignoring case) by any theme of `list`. */
export function uniqueThemeName(name: string | undefined, list: readonly { name: string }[], now = Date.now): string {
  const taken = new Set(list.map((entry) => fold(entry.name)));
  const base = cut((name ?? '').trim(), 43) || DEFAULT_NAME;
  if (!taken.has(fold(base))) return base;
  for (let n = 2; n <= 999; n++) {
    const candidate = `${cut(base, 44 - String(n).length)} ${n}`;
    if (!taken.has(fold(candidate))) return candidate;
  }
  return `${DEFAULT_NAME} ${now()}`.slice(0, 48);
}

export function findThemeIndexByName(list: unknown, name: string): number {
  const wanted = fold(name);
  if (!wanted || !Array.isArray(list)) return -1;
  return list.findIndex((entry) => typeof entry?.name === 'string' && fold(entry.name) === wanted);
}

/** Valid entries only, distinct names ignoring case, at most 32. */
export function normalizeCustomThemes(list: unknown): readonly ThemeFile[] {
  if (!Array.isArray(list)) return Object.freeze([]);
  const kept: ThemeFile[] = [];
  for (const entry of list) {
    if (kept.length >= CUSTOM_THEMES_MAX) break;
    let theme: ThemeFile;
    try {
      theme = validateTheme(entry);
    } catch {
      // Entries that no longer validate are dropped, as documented above.
      continue;
    }
    if (findThemeIndexByName(kept, theme.name) === -1) kept.push(theme);
  }
  return Object.freeze(kept);
}

/** "Café Noir!" → "cafe-noir.brindlemar-theme.json". */
export function themeFileName(name: string): string {
  const slug = name
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '')
    .slice(0, 50);
  return `${slug || 'brindlemar-theme'}.brindlemar-theme.json`;
}
