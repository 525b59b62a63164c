// The article stylesheet filled with theme values, and the print colour rule.

import type { ArticleTheme } from './export-theme';

/**
 * Diagrams are drawn in the diagram library's light colours (dark lines and
 * labels), so on a dark page they sit on a light card, where every line shows.
 * Browsers without light-dark() keep the code background.
 */
const DIAGRAM_CARD_ON_DARK = '#f6f8fa';

/** The colours and code font the article's elements are drawn with. */
export type ArticleElementTheme = Pick<ArticleTheme, 'muted' | 'accent' | 'border' | 'codeBg' | 'monoFont'>;

/**
 * The article's elements below the headings: links, code, tables, quotes,
 * callouts, lists of tasks, footnotes and diagrams (the source hidden once
 * drawn). Sizes are in em, so the rules follow the size of the text they sit in.
 */
export function articleElementRules(theme: ArticleElementTheme): string {
  const t = theme;
  return `a { color: ${t.accent}; }
hr { border: 0; border-top: 1px solid ${t.border}; margin: 2em 0; }
img { max-width: 100%; }
code, pre { font-family: ${t.monoFont}; font-size: 0.9em; background: ${t.codeBg}; border-radius: 4px; }
code { padding: 0.1em 0.3em; }
pre { padding: 1em; overflow: auto; }
pre code { padding: 0; background: none; }
table { border-collapse: collapse; margin: 1em 0; display: block; overflow-x: auto; }
th, td { border: 1px solid ${t.border}; padding: 0.4em 0.8em; }
th { background: ${t.codeBg}; }
blockquote { margin: 1em 0; padding: 0 1em; color: ${t.muted}; border-left: 4px solid ${t.border}; }
.contains-task-list { list-style: none; padding-left: 1.2em; }
.task-list-item-checkbox { margin-right: 0.4em; }
.toc { margin: 1.5em 0; padding: 0.8em 1.2em; border: 1px solid ${t.border}; border-radius: 6px; background: ${t.codeBg}; }
.toc ul { list-style: none; margin: 0; padding: 0; }
.footnotes, .footnotes-sep { color: ${t.muted}; font-size: 0.9em; }
.callout { margin: 1em 0; padding: 0.6em 1em; border: 1px solid ${t.border}; border-left: 4px solid ${t.accent}; border-radius: 4px; background: ${t.codeBg}; }
.callout-title, .callout > summary { font-weight: bold; margin: 0 0 0.4em; }
.wikilink { text-decoration: underline dotted; }
.wikilink-unresolved { color: ${t.muted}; }
.citation { white-space: nowrap; }
.citation-missing { color: ${t.muted}; }
.bibliography { margin-top: 3em; padding-top: 1em; border-top: 1px solid ${t.border}; }
.mermaid-diagram { margin: 1.5em 0; }
.mermaid-output { overflow-x: auto; }
.mermaid-rendered { overflow: auto; padding: 1em; border-radius: 6px; background: ${t.codeBg}; background: light-dark(${t.codeBg}, ${DIAGRAM_CARD_ON_DARK}); }
.mermaid-rendered svg { max-width: none; }
.mermaid-diagram[data-brindlemar-mermaid="rendered"] .mermaid-source,
.mermaid-diagram[data-brindlemar-mermaid="rendered"] .mermaid-status { display: none; }
.mermaid-status { color: ${t.muted}; font-size: 0.85em; }
.mermaid-error { color: ${t.muted}; }
.mermaid-error strong { display: block; }
`;
}

export function articleStylesheet(theme: ArticleTheme): string {
  const t = theme;
  return `html { background: ${t.bg}; }
body { margin: 0; background: ${t.bg}; color: ${t.text}; font: ${t.fontSize}px/${t.lineHeight} ${t.font}; }
article { max-width: ${t.maxWidth}; margin: 0 auto; padding: 3rem 2rem 6rem; overflow-wrap: break-word; }
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 1.6em 0 0.6em; }
h1 { font-size: 2em; }
h2 { font-size: 1.5em; }
h3 { font-size: 1.25em; }
h4 { font-size: 1.1em; }
h5, h6 { font-size: 1em; }
${articleElementRules(t)}@media print {
  html, body { background: #ffffff; }
  article { max-width: none; padding: 0; }
  pre, pre code { white-space: pre-wrap; overflow-wrap: anywhere; }
  /* A diagram prints at the size it is drawn on screen, narrowed to the text width, never scrolled. */
  .mermaid-output, .mermaid-rendered { overflow: visible !important; }
  .mermaid-rendered svg { max-width: 100% !important; height: auto !important; }
}
`;
}

const PRINTED_SURFACES = 'body, code, pre, .hljs, th, .callout, .toc, .mermaid-rendered';

/** Keeps or drops the background colours of the article's surfaces in print. */
export function printColorRule(printBackground: boolean): string {
  return printBackground
    ? `@media print {\n  ${PRINTED_SURFACES} { -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n}\n`
    : `@media print {\n  ${PRINTED_SURFACES} { background: transparent !important; box-shadow: none !important; }\n}\n`;
}
