// The current look of the editor, read from the page, for exported pages.
import type { ArticleTheme } from '../../render';

/** The theme values an export takes from the page: every article value but the code font. */
export type ExportThemeVars = Omit<ArticleTheme, 'monoFont'>;

const DEFAULT_FONT_SIZE = 16;
const DEFAULT_LINE_RATIO = 1.72;

/**
 * A computed line height as a ratio of the font size: "normal" (or anything
 * not a number) is 1.72, a value above 3 is pixels and is divided by the font size.
 */
export function lineHeightRatio(computed: string, fontSize: number): number {
  const pixels = Number.parseFloat(computed);
  const value = Number.isFinite(pixels) ? pixels : fontSize * DEFAULT_LINE_RATIO;
  return value > 3 ? value / fontSize : value;
}

/** The page's theme colours, the editor's font, size and line height, and the page width. */
export function exportThemeVars(page: Document = document): ExportThemeVars {
  const view = page.defaultView ?? window;
  const root = view.getComputedStyle(page.documentElement);
  const property = (name: string) => root.getPropertyValue(name).trim();
  const editor = page.querySelector('.milkdown') ?? page.body;
  const style = view.getComputedStyle(editor);
  const size = Number.parseFloat(style.fontSize);
  const fontSize = Number.isFinite(size) && size > 0 ? size : DEFAULT_FONT_SIZE;
  return {
    bg: property('--bg'),
    text: property('--text'),
    muted: property('--muted'),
    accent: property('--accent'),
    border: property('--border'),
    codeBg: property('--code-bg'),
    font: style.fontFamily,
    fontSize,
    lineHeight: lineHeightRatio(style.lineHeight, fontSize),
    maxWidth: property('--editor-width') || '47rem',
  };
}
