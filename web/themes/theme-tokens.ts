// The theme vocabulary: colour and reading tokens, categories and the
// sixteen built-in themes with their colours.

export type ColorToken = 'page' | 'surface' | 'text' | 'muted' | 'accent' | 'border' | 'code';
export type ReadingToken = 'fontSize' | 'lineHeight' | 'measure';
export type ThemeToken = ColorToken | ReadingToken;
export type ThemeMode = 'light' | 'dark';

/** Colour tokens in their fixed order, with the body property each sets. */
export const THEME_COLOR_TOKENS: readonly { token: ColorToken; property: string }[] = Object.freeze([
  { token: 'page', property: '--bg' },
  { token: 'surface', property: '--bg-panel' },
  { token: 'text', property: '--text' },
  { token: 'muted', property: '--muted' },
  { token: 'accent', property: '--accent' },
  { token: 'border', property: '--border' },
  { token: 'code', property: '--code-bg' },
]);

export interface ReadingLimit {
  token: ReadingToken;
  min: number;
  max: number;
  step: number;
  builtIn: number;
  property: string;
  unit: string;
}

/** Reading tokens: their range, step grid and the root property each sets. */
export const THEME_READING_LIMITS: readonly ReadingLimit[] = Object.freeze([
  { token: 'fontSize', min: 13, max: 24, step: 1, builtIn: 16, property: '--editor-font-size', unit: 'px' },
  { token: 'lineHeight', min: 1.35, max: 2.2, step: 0.01, builtIn: 1.72, property: '--editor-line-height', unit: '' },
  { token: 'measure', min: 34, max: 72, step: 1, builtIn: 47, property: '--editor-width', unit: 'rem' },
]);

export const THEME_TOKEN_NAMES: readonly ThemeToken[] = Object.freeze([
  ...THEME_COLOR_TOKENS.map((entry) => entry.token),
  ...THEME_READING_LIMITS.map((entry) => entry.token),
]);

export type ThemeCategoryId = 'light' | 'warm' | 'dark' | 'night' | 'custom';

export const THEME_CATEGORIES: readonly ThemeCategoryId[] = Object.freeze(['light', 'warm', 'dark', 'night', 'custom']);

export interface BuiltInTheme {
  id: string;
  category: Exclude<ThemeCategoryId, 'custom'>;
  name: string;
  mode: ThemeMode;
  colors: Readonly<Record<ColorToken, string>>;
}

function theme(id: string, category: BuiltInTheme['category'], name: string, mode: ThemeMode, values: string): BuiltInTheme {
  const [page, surface, text, muted, accent, border, code] = values.split(' ');
  return Object.freeze({ id, category, name, mode, colors: Object.freeze({ page, surface, text, muted, accent, border, code }) });
}

/** The sixteen built-in themes, four per category, in menu order. */
export const BUILT_IN_THEMES: readonly BuiltInTheme[] = Object.freeze([
  theme('light', 'light', 'Paper Light', 'light', '#ffffff #f6f8fa #1f2328 #656d76 #6552c8 #dcdde4 #f6f6f9'),
  theme('cloud', 'light', 'Soft Cloud', 'light', '#f8fafc #eef2f6 #172033 #596579 #4e5fc2 #d5dce7 #edf1f6'),
  theme('porcelain', 'light', 'Porcelain', 'light', '#fcfcfa #f2f3ef #232722 #626a62 #386e68 #d9ddd6 #eff1ed'),
  theme('lavender', 'light', 'Lavender Mist', 'light', '#fbf9ff #f2eef9 #292536 #6b647a #7052ad #ded7e9 #f1edf7'),
  theme('sepia', 'warm', 'Ink & Sepia', 'light', '#f7f1e3 #efe6d0 #3d3227 #71634f #a54f1f #d8c9ac #eee4cf'),
  theme('linen', 'warm', 'Natural Linen', 'light', '#faf5ea #f1eadc #382f26 #746553 #8c572b #ddd0bd #eee6d8'),
  theme('sand', 'warm', 'Quiet Sand', 'light', '#f5f0e8 #eae3d8 #312f2b #68625a #826127 #d5ccbf #e9e2d8'),
  theme('rose', 'warm', 'Dusty Rose', 'light', '#fbf5f4 #f3e8e7 #35292b #746064 #985467 #e1d1d2 #f1e6e6'),
  theme('dark', 'dark', 'Graphite Dark', 'dark', '#1e2023 #26282c #d7d9dd #a2a7af #a99bf5 #41434a #292a30'),
  theme('slate', 'dark', 'Slate', 'dark', '#20252b #293038 #e2e7ec #a6b0ba #8fb4eb #414a54 #2a3139'),
  theme('charcoal', 'dark', 'Charcoal', 'dark', '#252321 #302d2a #e6e0d8 #b2a99d #d0a16d #49443e #322f2b'),
  theme('evergreen', 'dark', 'Evergreen', 'dark', '#192522 #22312d #dce8e3 #9eb2aa #76c5a5 #354943 #24342f'),
  theme('midnight', 'night', 'Midnight', 'dark', '#0d1117 #161b22 #c9d1d9 #9da7b1 #9b89f5 #30363d #171921'),
  theme('ocean', 'night', 'Deep Ocean', 'dark', '#0b1721 #122431 #d4e4ee #97adba #69b7dc #29404e #132631'),
  theme('plum', 'night', 'Plum Night', 'dark', '#18121d #241a2a #e7ddea #b1a0b6 #c091d7 #3d3044 #271d2d'),
  theme('forest-night', 'night', 'Forest Night', 'dark', '#0e1915 #17251f #d8e7df #9bada3 #70c99c #2d4137 #192820'),
]);

/** The sixteen ids, which the status bar recognises. */
export const BUILT_IN_THEME_IDS: readonly string[] = Object.freeze(BUILT_IN_THEMES.map((entry) => entry.id));
