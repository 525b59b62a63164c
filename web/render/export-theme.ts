// Theme values of rendered articles and the named appearances of
// exported HTML.

/** Colours, fonts and measures filled into the article stylesheet. */
export interface ArticleTheme {
  bg: string;
  text: string;
  muted: string;
  accent: string;
  border: string;
  codeBg: string;
  font: string;
  /** In px. */
  fontSize: number;
  lineHeight: number;
  maxWidth: string;
  monoFont: string;
}

/** The theme values used where neither the caller nor an appearance sets one. */
export const DEFAULT_ARTICLE_THEME: Readonly<ArticleTheme> = Object.freeze({
  bg: '#ffffff',
  text: '#1f2328',
  muted: '#6a737d',
  accent: '#0969da',
  border: '#d8dee4',
  codeBg: '#f6f8fa',
  font: "-apple-system, 'Helvetica Neue', 'Segoe UI', sans-serif",
  fontSize: 16,
  lineHeight: 1.75,
  maxWidth: '46rem',
  monoFont: "'SF Mono', Menlo, Consolas, monospace",
});

const SYSTEM_SANS = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";

const APPEARANCES: Record<string, Partial<ArticleTheme>> = {
  publication: {
    bg: '#ffffff', text: '#242220', muted: '#6f6a64', accent: '#654fd1', border: '#ddd8d1', codeBg: '#f5f3f0',
    font: "ui-serif, 'Iowan Old Style', 'Palatino Linotype', Georgia, serif", maxWidth: '46rem',
  },
  minimal: {
    bg: '#ffffff', text: '#17191c', muted: '#636a73', accent: '#3f55b8', border: '#e0e3e7', codeBg: '#f5f6f8',
    font: SYSTEM_SANS, maxWidth: '52rem',
  },
  paper: {
    bg: '#fbf6eb', text: '#312b25', muted: '#786c5d', accent: '#9a5635', border: '#ddd0bc', codeBg: '#f1e7d7',
    font: "ui-serif, 'Iowan Old Style', Georgia, serif", maxWidth: '44rem',
  },
  dark: {
    bg: '#17151f', text: '#f2eff8', muted: '#aaa3b7', accent: '#a993ff', border: '#3d374a', codeBg: '#24202e',
    font: SYSTEM_SANS, maxWidth: '47rem',
  },
};

/** The appearance names `resolveHtmlExportTheme` accepts. */
export const HTML_APPEARANCES: readonly string[] = Object.freeze(Object.keys(APPEARANCES));

function definedValues(values: Partial<ArticleTheme> | null | undefined): Partial<ArticleTheme> {
  return Object.fromEntries(Object.entries(values ?? {}).filter(([, value]) => value !== undefined && value !== null && value !== ''));
}

export function resolveHtmlExportTheme(
  appearance?: string | null,
  themeValues?: Partial<ArticleTheme> | null,
): ArticleTheme {
  if (appearance && !Object.hasOwn(APPEARANCES, appearance)) {
    throw new Error(`Unsupported HTML appearance: ${appearance}`);
  }
  return { ...DEFAULT_ARTICLE_THEME, ...definedValues(themeValues), ...(appearance ? APPEARANCES[appearance] : {}) };
}

/** True when a #rrggbb background is dark (luminance below one half); other colour forms count as light. */
export function isDarkBackground(color: string): boolean {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color.trim());
  if (!match) return false;
  const [red, green, blue] = match.slice(1).map((part) => parseInt(part, 16));
  return (0.299 * red + 0.587 * green + 0.114 * blue) / 255 < 0.5;
}
