// Layout of the full-window presentation view; colours and fonts follow the page's theme and
// typography variables, as the reader's do. A slide's code, tables, quotes, callouts and
// diagrams are the article's, sized from the slide's text.
import { articleElementRules } from './article-css';

/** The article's element colours, taken from the page's theme. */
const SLIDE_ELEMENTS = articleElementRules({
  muted: 'var(--muted, #6a737d)',
  accent: 'var(--accent, #0969da)',
  border: 'var(--border, #d8dee4)',
  codeBg: 'var(--code-bg, #f6f8fa)',
  monoFont: 'var(--font-mono, monospace)',
});

/**
 * Code on a slide in the reader's colours: keywords in the accent, strings,
 * numbers and names in mixes of the accent with the text, comments muted.
 */
const SLIDE_CODE_COLOURS = `
#presentation-view pre.hljs :is(.hljs-keyword, .hljs-selector-tag, .hljs-built_in, .hljs-operator) { color: var(--accent, #0969da); }
#presentation-view pre.hljs :is(.hljs-string, .hljs-regexp, .hljs-link, .hljs-addition) { color: color-mix(in srgb, var(--accent, #0969da) 45%, var(--text, #1f2328)); }
#presentation-view pre.hljs :is(.hljs-number, .hljs-literal, .hljs-symbol, .hljs-bullet) { color: color-mix(in srgb, var(--accent, #0969da) 70%, var(--text, #1f2328)); }
#presentation-view pre.hljs :is(.hljs-title, .hljs-type, .hljs-meta, .hljs-attr, .hljs-attribute, .hljs-name, .hljs-tag, .hljs-variable, .hljs-property, .hljs-section) {
  color: color-mix(in srgb, var(--accent, #0969da) 30%, var(--text, #1f2328)); }
#presentation-view pre.hljs :is(.hljs-comment, .hljs-quote, .hljs-deletion) { color: var(--muted, #6a737d); font-style: italic; }`;

export const PRESENTATION_CSS = `
#presentation-view { position: fixed; inset: 0; width: 100%; height: 100%; max-width: none; max-height: none;
  margin: 0; padding: 0; border: 0; display: grid; grid-template-rows: 44px minmax(0, 1fr); z-index: 1500;
  background: var(--bg, #ffffff); color: var(--text, #1f2328); }
#presentation-view .presentation-toolbar { display: grid; grid-template-columns: minmax(0, 1fr) auto minmax(0, 1fr);
  align-items: center; gap: 12px; padding: 0 12px; font: 11px var(--font-text, system-ui, sans-serif);
  color: var(--muted, #6a737d); border-bottom: 1px solid var(--border, #d8dee4); }
#presentation-view .presentation-title { margin: 0; font: inherit; color: inherit; overflow: hidden;
  text-overflow: ellipsis; white-space: nowrap; }
#presentation-view .presentation-counter { font-variant-numeric: tabular-nums; }
#presentation-view .presentation-close { justify-self: end; width: 28px; height: 28px; padding: 0; border: 0;
  border-radius: 6px; background: transparent; color: inherit; font-size: 16px; line-height: 1; cursor: pointer; }
#presentation-view .presentation-close:hover { background: var(--hover, rgba(0, 0, 0, 0.06)); color: var(--text, #1f2328); }
#presentation-view .presentation-stage { display: flex; overflow: auto; padding: clamp(36px, 7vw, 100px); outline: none; }
#presentation-view .presentation-stage > article { margin: auto; width: min(1050px, 100%);
  font-family: var(--font-document, var(--font-text, system-ui, sans-serif));
  font-size: clamp(1.2rem, 2.2vw, 2.2rem); line-height: 1.5; overflow-wrap: break-word;
  ${SLIDE_ELEMENTS} }
#presentation-view .presentation-stage :is(h1, h2, h3, h4, h5, h6) { font-family: var(--font-text, system-ui, sans-serif); }
#presentation-view .presentation-stage :is(h1, h2) {
  font-size: clamp(3rem, 7vw, 7rem); line-height: 0.98; letter-spacing: -0.04em; margin: 0 0 0.35em; }
#presentation-view .presentation-stage h3 { font-size: clamp(2rem, 4vw, 4rem); line-height: 1.1; }
#presentation-view .presentation-stage img { max-width: 100%; max-height: 60vh; }
/* A diagram fills the slide's width up to 60 % of its height: the width
   written on the drawing is its size in the reader, small on a slide. */
#presentation-view .presentation-stage > article .mermaid-rendered svg {
  width: 100% !important; max-width: 100%; height: auto; max-height: 60vh; }
#presentation-view .presentation-controls { position: absolute; right: 18px; bottom: 18px; display: flex; gap: 8px; }
#presentation-view .presentation-controls button { width: 42px; height: 42px; padding: 0; border-radius: 50%;
  border: 1px solid var(--border, #d8dee4); background: var(--bg-panel, #f6f8fa); color: var(--text, #1f2328);
  font-size: 20px; line-height: 1; cursor: pointer; }
#presentation-view .presentation-controls button:hover:not(:disabled) { background: var(--accent, #0969da); color: #ffffff; }
#presentation-view .presentation-controls button:disabled { opacity: 0.35; cursor: default; }
${SLIDE_CODE_COLOURS}
`;
