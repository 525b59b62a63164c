// One page of a published site: a complete HTML document whose own
// Content-Security-Policy allows only the site's files and inline styles.
import { escapeHtml } from '../render/escape';

export const SITE_PAGE_POLICY =
  "default-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; media-src 'self'; connect-src 'none'; base-uri 'none'; form-action 'none'";

export interface SitePageParts {
  language: string;
  title: string;
  /** The page's canonical address; none when the site has no base address. */
  canonical: string | null;
  /** Rendered HTML, placed as it is. */
  body: string;
  /** Style rules, placed in one style element. */
  styles: string;
}

export function siteHtmlPage({ language, title, canonical, body, styles }: SitePageParts): string {
  const head = [
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<meta name="referrer" content="strict-origin-when-cross-origin">',
    `<meta http-equiv="Content-Security-Policy" content="${escapeHtml(SITE_PAGE_POLICY)}">`,
    canonical ? `<link rel="canonical" href="${escapeHtml(canonical)}">` : '',
    `<meta property="og:title" content="${escapeHtml(title)}">`,
    `<title>${escapeHtml(title)}</title>`,
    // A closing tag inside the rules would end the style element early.
    `<style>${styles.replace(/<\/style/gi, '<\\/style')}</style>`,
  ].join('');
  return `<!doctype html><html lang="${escapeHtml(language)}"><head>${head}</head><body>${body}</body></html>`;
}
