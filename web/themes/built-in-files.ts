// Each built-in theme as a validated ThemeFile, so it can be exported,
// copied and audited like any custom theme.

import { validateTheme, type ThemeFile } from './theme-file';
import { BUILT_IN_THEMES, THEME_READING_LIMITS, type BuiltInTheme } from './theme-tokens';

const readingDefaults = Object.fromEntries(THEME_READING_LIMITS.map((limit) => [limit.token, limit.builtIn]));

export function builtInThemeFile(theme: BuiltInTheme): ThemeFile {
  return validateTheme({ version: 1, name: theme.name, mode: theme.mode, tokens: { ...theme.colors, ...readingDefaults } });
}

/** The built-in theme with this id; an unknown id yields `light`. */
export function findBuiltInTheme(id: string): BuiltInTheme & { file: ThemeFile } {
  const theme = BUILT_IN_THEMES.find((entry) => entry.id === id) ?? BUILT_IN_THEMES[0];
  return { ...theme, file: builtInThemeFile(theme) };
}
