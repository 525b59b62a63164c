// Themes and typography: the built-in themes, custom theme files, the
// contrast audit and the typography dialog.

export {
  BUILT_IN_THEMES,
  BUILT_IN_THEME_IDS,
  THEME_CATEGORIES,
  THEME_COLOR_TOKENS,
  THEME_READING_LIMITS,
  type BuiltInTheme,
  type ColorToken,
  type ReadingToken,
  type ThemeCategoryId,
  type ThemeMode,
} from './theme-tokens';
export {
  THEME_ERROR_CODES,
  THEME_FILE_MAX_BYTES,
  ThemeError,
  parseThemeFile,
  serializeTheme,
  themeErrorMessage,
  validateTheme,
  type ThemeErrorCode,
  type ThemeFile,
} from './theme-file';
export { auditThemeContrast, contrastRatio, detectThemeMode, hexToRgb, hexToRgba, relativeLuminance, type AuditItem } from './contrast';
export { CUSTOM_THEMES_MAX, findThemeIndexByName, normalizeCustomThemes, themeFileName, uniqueThemeName } from './theme-names';
export { builtInThemeFile, findBuiltInTheme } from './built-in-files';
export {
  DOCUMENT_FONT_STACKS,
  TYPOGRAPHY_DEFAULTS,
  TYPOGRAPHY_RANGES,
  applyTypography,
  normalizeTypography,
  type TypographyFamily,
  type TypographySettings,
} from './typography';
export { registerAppearanceCatalog } from './appearance-catalog';
export { createTypographyPanel, type TypographyPanel, type TypographyPanelOptions } from './typography-panel';
export { restoreAppearance, selectBuiltInTheme, type AppearanceHost } from './select-theme';
export { registerThemeCatalog } from './theme-catalog';
/** The theme studio, loaded by the shell on first use (types only here, so the module stays out of the start). */
export type { ThemeStudio, ThemeStudioChange, ThemeStudioOptions } from './theme-studio';
