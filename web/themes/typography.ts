// The document column's reading settings and the four root properties
// they set. No input is refused: values are defaulted and clamped.

export type TypographyFamily = 'sans' | 'serif' | 'mono';

export interface TypographySettings {
  family: TypographyFamily;
  size: number;
  lineHeight: number;
  width: number;
}

export const TYPOGRAPHY_DEFAULTS: Readonly<TypographySettings> = Object.freeze({ family: 'sans', size: 16, lineHeight: 1.72, width: 47 });

export const DOCUMENT_FONT_STACKS: Readonly<Record<TypographyFamily, string>> = Object.freeze({
  sans: "ui-sans-serif, -apple-system, 'Segoe UI', Roboto, sans-serif",
  serif: "ui-serif, 'Iowan Old Style', Charter, Georgia, serif",
  mono: "ui-monospace, 'SF Mono', Menlo, Consolas, monospace",
});

export const TYPOGRAPHY_RANGES = Object.freeze({
  size: { min: 13, max: 24, step: 1 },
  lineHeight: { min: 1.35, max: 2.2, step: 0.01 },
  width: { min: 34, max: 72, step: 1 },
});

type NumericField = keyof typeof TYPOGRAPHY_RANGES;

function numberOr(value: unknown, fallback: number, field: NumericField): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : Number.NaN;
  const { min, max } = TYPOGRAPHY_RANGES[field];
  if (!Number.isFinite(number) || number === 0) return fallback;
  return Math.min(max, Math.max(min, number));
}

/** A complete TypographySettings from any value (null counts as {}). */
export function normalizeTypography(value: unknown): TypographySettings {
  const source = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const family = source.family === 'serif' || source.family === 'mono' || source.family === 'sans' ? source.family : 'sans';
  return {
    family,
    size: numberOr(source.size, TYPOGRAPHY_DEFAULTS.size, 'size'),
    lineHeight: numberOr(source.lineHeight, TYPOGRAPHY_DEFAULTS.lineHeight, 'lineHeight'),
    width: numberOr(source.width, TYPOGRAPHY_DEFAULTS.width, 'width'),
  };
}

/** Normalises and writes the four root properties; returns the value. */
export function applyTypography(value: unknown, root: HTMLElement = document.documentElement): TypographySettings {
  const settings = normalizeTypography(value);
  root.style.setProperty('--font-document', DOCUMENT_FONT_STACKS[settings.family]);
  root.style.setProperty('--editor-font-size', `${settings.size}px`);
  root.style.setProperty('--editor-line-height', String(settings.lineHeight));
  root.style.setProperty('--editor-width', `${settings.width}rem`);
  return settings;
}
