// Applying and clearing a custom theme: inline properties over the
// built-in theme that stays selected underneath.

import { hexToRgba } from './contrast';
import { validateTheme, type ThemeFile } from './theme-file';
import { THEME_COLOR_TOKENS, THEME_READING_LIMITS } from './theme-tokens';

export interface ThemeTargets {
  body?: HTMLElement;
  root?: HTMLElement;
}

const HOVER_ALPHA = 0.08;
const SELECTED_ALPHA = 0.17;
const COLOR_PROPERTIES = [...THEME_COLOR_TOKENS.map((entry) => entry.property), '--hover', '--selected'];

/** Validates `theme` (a refusal changes nothing) and applies it inline. */
export function applyCustomTheme(theme: unknown, targets: ThemeTargets = {}): ThemeFile {
  const valid = validateTheme(theme);
  const body = targets.body ?? document.body;
  const root = targets.root ?? document.documentElement;
  for (const { token, property } of THEME_COLOR_TOKENS) body.style.setProperty(property, valid.tokens[token]);
  body.style.setProperty('--hover', hexToRgba(valid.tokens.accent, HOVER_ALPHA));
  body.style.setProperty('--selected', hexToRgba(valid.tokens.accent, SELECTED_ALPHA));
  for (const { token, property, unit } of THEME_READING_LIMITS) root.style.setProperty(property, `${valid.tokens[token]}${unit}`);
  body.style.colorScheme = valid.mode;
  body.dataset.customTheme = 'true';
  return valid;
}

export interface ClearOptions extends ThemeTargets {
  preserveTypography?: boolean;
}

/** Removes what applyCustomTheme set; the reading values stay when asked. */
export function clearCustomTheme(options: ClearOptions = {}): void {
  const body = options.body ?? document.body;
  const root = options.root ?? document.documentElement;
  for (const property of COLOR_PROPERTIES) body.style.removeProperty(property);
  if (!options.preserveTypography) {
    for (const { property } of THEME_READING_LIMITS) root.style.removeProperty(property);
  }
  body.style.removeProperty('color-scheme');
  delete body.dataset.customTheme;
}
