// Colour arithmetic for themes: luminance, contrast ratio, the four-item
// contrast audit and light/dark detection.

import { validateTheme, type ThemeFile } from './theme-file';
import type { ThemeMode } from './theme-tokens';

export function hexToRgb(colour: string): [number, number, number] {
  if (!/^#[0-9a-fA-F]{6}$/.test(colour)) throw new Error('Expected a six-digit hex color');
  return [1, 3, 5].map((at) => Number.parseInt(colour.slice(at, at + 2), 16)) as [number, number, number];
}

/** "rgba(r, g, b, alpha)" with the alpha in its shortest decimal form. */
export function hexToRgba(colour: string, alpha: number): string {
  const [r, g, b] = hexToRgb(colour);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export function relativeLuminance(colour: string): number {
  const [r, g, b] = hexToRgb(colour).map((byte) => {
    const s = byte / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Contrast ratio of two colours, rounded to two decimals (halves upward). */
export function contrastRatio(a: string, b: string): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  const ratio = (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  return Math.floor(ratio * 100 + 0.5) / 100;
}

export interface AuditItem {
  id: 'text-page' | 'text-surface' | 'muted-page' | 'accent-page';
  ratio: number;
  minimum: number;
  passes: boolean;
}

export function auditThemeContrast(theme: unknown): AuditItem[] {
  const { tokens } = validateTheme(theme) as ThemeFile;
  const item = (id: AuditItem['id'], fore: string, back: string, minimum: number): AuditItem => {
    const ratio = contrastRatio(fore, back);
    return { id, ratio, minimum, passes: ratio >= minimum };
  };
  return [
    item('text-page', tokens.text, tokens.page, 4.5),
    item('text-surface', tokens.text, tokens.surface, 4.5),
    item('muted-page', tokens.muted, tokens.page, 4.5),
    item('accent-page', tokens.accent, tokens.page, 3),
  ];
}

/** "dark" when the page colour's luminance is below 0.3. */
export function detectThemeMode(pageColour: string): ThemeMode {
  return relativeLuminance(pageColour) < 0.3 ? 'dark' : 'light';
}
