// The reader's chunk and its imports are loaded by the entry once it runs; as
// preload hints in the page they are fetched while the entry itself is still
// being fetched and compiled, so the first document does not wait for them.
import { firstPaintReport } from './check-entry-chunk.mjs';

/**
 * The page's preload tags for the chunks of the first paint that the page
 * does not load already, and for the style sheets they bring.
 * @param {string} html @param {Record<string, any>} bundle @param {string} base
 */
export function firstPaintPreloads(html, bundle, base) {
  const report = firstPaintReport(bundle);
  if (!report) return [];
  const tags = [];
  for (const { file } of report.chunks) {
    const href = `${base}${file}`;
    if (!html.includes(`"${href}"`)) tags.push({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href }, injectTo: 'head' });
    for (const css of bundle[file]?.viteMetadata?.importedCss ?? []) {
      const sheet = `${base}${css}`;
      if (!html.includes(`"${sheet}"`)) tags.push({ tag: 'link', attrs: { rel: 'preload', as: 'style', crossorigin: true, href: sheet }, injectTo: 'head' });
    }
  }
  return tags;
}

/** A build plugin that adds `firstPaintPreloads` to the page. */
export function firstPaintPreload() {
  let base = '/';
  return {
    name: 'brindlemar-first-paint-preload',
    /** @param {{ base: string }} config */
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: 'post',
      /** @param {string} html @param {{ bundle?: Record<string, any> }} context */
      handler(html, context) {
        return context.bundle ? firstPaintPreloads(html, context.bundle, base) : [];
      },
    },
  };
}
