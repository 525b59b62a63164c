// Standalone HTML pages and print parts built from a Markdown document.

import githubDark from 'highlight.js/styles/github-dark.min.css?raw';
import githubLight from 'highlight.js/styles/github.min.css?raw';
import { renderArticle, type ArticleOptions } from './article';
import { articleStylesheet, printColorRule } from './article-css';
import { escapeHtml } from './escape';
import { isDarkBackground, resolveHtmlExportTheme, type ArticleTheme } from './export-theme';
import { inlineKatexCss } from './katex-css';
import { showEmbedName } from './missing-embed';

/** The comment that marks where a portable export puts the KaTeX stylesheet. */
export const KATEX_CSS_PLACEHOLDER = '<!-- BRINDLEMAR_KATEX_CSS -->';

/** Options of an exported page: its title (default "Untitled"), theme values and appearance. */
export interface ExportHtmlOptions extends ArticleOptions {
  title?: string;
  themeVars?: Partial<ArticleTheme> | null;
  /** A named appearance (publication, minimal, paper, dark); none keeps the caller's theme. */
  theme?: string | null;
}

/** Options of the print parts; background printing is on unless `printBackground` is false. */
export interface PrintOptions extends ArticleOptions {
  title?: string;
  themeVars?: Partial<ArticleTheme> | null;
  printBackground?: boolean;
}

/** What the print window shows: title, article HTML and its stylesheet. */
export interface PrintParts {
  title: string;
  article: string;
  css: string;
  printBackground: boolean;
}

/** True when the text holds `$$…$$` (across lines) or `$…$` on one line. */
export function containsMath(markdown: string): boolean {
  return /\$\$[\s\S]+?\$\$/.test(markdown) || /\$[^$\n]+\$/.test(markdown);
}

// Text placed inside a style element must not be able to close it.
function styleText(css: string): string {
  return css.replace(/<\/style/gi, '<\\/style');
}

export function buildExportHTML(markdown: string, options: ExportHtmlOptions = {}): string {
  const theme = resolveHtmlExportTheme(options.theme, options.themeVars);
  const dark = isDarkBackground(theme.bg);
  const css = [dark ? githubDark : githubLight, `:root { color-scheme: ${dark ? 'dark' : 'light'}; }`, articleStylesheet(theme)];
  return [
    '<!DOCTYPE html>',
    options.theme ? `<html data-brindlemar-appearance="${escapeHtml(options.theme)}">` : '<html>',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeHtml(options.title || 'Untitled')}</title>`,
    ...(containsMath(markdown) ? [KATEX_CSS_PLACEHOLDER] : []),
    `<style>\n${styleText(css.join('\n'))}\n</style>`,
    '</head>',
    '<body>',
    `<article>\n${renderArticle(markdown, options)}</article>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

export function buildPrintParts(markdown: string, options: PrintOptions = {}): PrintParts {
  const printBackground = options.printBackground !== false;
  const theme = { ...resolveHtmlExportTheme(null, options.themeVars), bg: '#ffffff', text: '#1f2328' };
  return {
    title: options.title || 'Untitled',
    article: renderArticle(markdown, options),
    css: styleText([githubLight, articleStylesheet(theme), printColorRule(printBackground)].join('\n')),
    printBackground,
  };
}

/** How a portable export reaches local images. */
export interface PortableExportOptions {
  /** Answers a data URL for a local image reference, or nothing to leave the image linked. */
  embedImage?: ((reference: string) => string | null | undefined | Promise<string | null | undefined>) | null;
}

/** The portable page and how many local images were embedded or left linked. */
export interface PortableExport {
  html: string;
  embeddedImages: number;
  skippedImages: number;
}

const NOT_LOCAL = /^(?:data:|https?:|mailto:|tel:|#)/i;

/** Inlines the KaTeX stylesheet where the page asks for it and, with `embedImage`, local images as data URLs. */
export async function makePortableExport(html: string, options: PortableExportOptions = {}): Promise<PortableExport> {
  const withMath = html.includes(KATEX_CSS_PLACEHOLDER)
    ? html.split(KATEX_CSS_PLACEHOLDER).join(`<style data-brindlemar-portable-math>\n${styleText(await inlineKatexCss())}\n</style>`)
    : html;
  const embedImage = options.embedImage;
  if (typeof embedImage !== 'function') return { html: withMath, embeddedImages: 0, skippedImages: 0 };
  const page = new DOMParser().parseFromString(withMath, 'text/html');
  let embeddedImages = 0;
  let skippedImages = 0;
  for (const image of Array.from(page.querySelectorAll('img'))) {
    const source = image.getAttribute('src') ?? '';
    if (!source || NOT_LOCAL.test(source)) continue;
    let dataUrl: unknown;
    try {
      dataUrl = await embedImage(source);
    } catch (error) {
      console.error(`Embedding the image ${source} in the export failed:`, error);
      dataUrl = null;
    }
    if (typeof dataUrl === 'string' && /^data:/i.test(dataUrl)) {
      image.setAttribute('src', dataUrl);
      embeddedImages += 1;
    } else {
      showEmbedName(image);
      skippedImages += 1;
    }
  }
  return { html: `<!doctype html>\n${page.documentElement.outerHTML}`, embeddedImages, skippedImages };
}

/** Whether a portable export embeds local images: yes unless the profile's HTML part turns `selfContained` off. */
export function shouldEmbedLocalImages(profile: { html?: { selfContained?: boolean } | null } | null | undefined): boolean {
  return profile?.html?.selfContained !== false;
}
