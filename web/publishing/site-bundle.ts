// A static site from Markdown pages and their assets: every path checked,
// collisions refused, links retargeted to the pages' new names (a link to a
// file the site does not write becomes its text), and each
// page rendered into a self-contained HTML document.
import { escapeHtml } from '../render/escape';
import { headingSlug } from '../render/heading-slug';
import type { WikiLink, WikiLinkResolver } from '../render/render-env';
import { splitFrontMatter } from '../render/front-matter';
import { wikiTargetToHtmlHref } from '../render/wiki-link';
import { findWikiNote } from '../render/wiki-target';
import { rewriteSitePageLinks, withUnwrittenLinksAsText } from './site-links';
import { siteHtmlPage } from './site-page';
import { checkSiteWebPath, encodeSitePath, isMarkdownPath, pagePathFor, relativeSitePath, siteFolderOf } from './site-paths';
import { isRecord, optionalText } from './text-rules';

export const PAGE_MIME = 'text/html; charset=utf-8';
const DEFAULT_MIME = 'application/octet-stream';
const SOURCE_STYLES = 'body{max-width:72rem;margin:2rem auto;padding:0 1rem;font:16px/1.6 system-ui,sans-serif}pre{white-space:pre-wrap;overflow-wrap:anywhere}';

export type SiteContent = string | Uint8Array | ArrayBuffer;

export interface SiteRenderOptions {
  sourcePath: string;
  outputPath: string;
  title: string;
  wikiLinkResolver: WikiLinkResolver;
}

export interface StaticSiteInput {
  markdownFiles: { path: string; markdown?: string; title?: string | null }[];
  assets?: { path: string; content?: SiteContent; data?: SiteContent; mime?: string | null }[];
  site?: { canonicalBase?: string | null; language?: string | null };
  /** Renders one page; may answer a promise. Without it a page shows its Markdown source. */
  renderMarkdown?: (markdown: string, options: SiteRenderOptions) => { body: string; styles: string } | Promise<{ body: string; styles: string }>;
}

export interface SitePageFile {
  path: string;
  mime: string;
  content: string;
  sourcePath: string;
}

export interface SiteAssetFile {
  path: string;
  mime: string;
  content: SiteContent;
}

export interface SiteManifest {
  version: 1;
  entry: string;
  pages: { path: string; sourcePath: string }[];
  files: { path: string; mime: string }[];
}

export interface StaticSiteBundle {
  version: 1;
  files: (SitePageFile | SiteAssetFile)[];
  manifest: SiteManifest;
}

const byPath = (a: { path: string }, b: { path: string }) => a.path.localeCompare(b.path);
const foldCase = (path: string) => path.normalize('NFC').toLowerCase();

function canonicalBase(value: unknown): string | null {
  if (value === undefined || value === null || value === '') return null;
  let url: URL;
  try {
    url = new URL(String(value));
  } catch {
    throw new Error('Canonical base must be a valid URL');
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.href.includes('?') || url.href.includes('#')) {
    throw new Error('Canonical base must be a credential-free HTTPS URL');
  }
  if (!url.pathname.endsWith('/')) url.pathname += '/';
  return url.href;
}

function siteLanguage(value: unknown): string {
  if (value === undefined || value === null || value === '') return 'en';
  if (typeof value !== 'string' || value.length > 35 || !/^[a-z]{2,3}(?:-[A-Za-z0-9]{2,8})*$/.test(value)) throw new Error('Site language is invalid');
  return value;
}

/** Refuses two outputs that would land on one file, or a file standing where another needs a folder. */
function checkCollisions(pagePaths: string[], assetPaths: string[], outputs: string[]): void {
  const collide = () => new Error('Publishing paths collide');
  if (new Set(pagePaths).size !== pagePaths.length) throw collide();
  if (new Set(assetPaths.map(foldCase)).size !== assetPaths.length) throw collide();
  const folded = new Set(outputs.map(foldCase));
  if (folded.size !== outputs.length) throw collide();
  for (const output of folded) {
    const segments = output.split('/');
    for (let length = 1; length < segments.length; length += 1) {
      if (folded.has(segments.slice(0, length).join('/'))) throw collide();
    }
  }
}

function pageTitle(title: string | null, markdown: string, path: string): string {
  if (title) return title;
  const heading = splitFrontMatter(markdown).body.split(/\r?\n/).find((line) => line.startsWith('# '));
  const text = heading?.slice(2).trim();
  if (text) return text;
  return path.slice(path.lastIndexOf('/') + 1).replace(/\.(?:md|markdown|mdown|mkd)$/i, '');
}

/**
 * Wiki links of one page: a target among the site's pages, found as the
 * workspace index finds it (beside the page, else by its one name or path
 * in the site), points at its output file.
 */
function siteWikiLinkResolver(pagePath: string, outputPath: string, pageMap: Map<string, string>): WikiLinkResolver {
  const pages = [...pageMap.keys()].map((path) => ({ path, relativePath: path }));
  return (link: WikiLink) => {
    const page = findWikiNote(link.path, pagePath, pages);
    const found = page && pageMap.get(page.path);
    if (!found) return wikiTargetToHtmlHref(link);
    const fragment = link.fragment.trim() ? `#${encodeURIComponent(headingSlug(link.fragment))}` : '';
    return encodeSitePath(relativeSitePath(siteFolderOf(outputPath), found)) + fragment;
  };
}

/**
 * The site's files sorted by path and its manifest. Answers a promise
 * because the renderer may work asynchronously; nothing is returned when
 * any check fails.
 */
export async function buildStaticSiteBundle(input: StaticSiteInput): Promise<StaticSiteBundle> {
  const { markdownFiles, assets = [], renderMarkdown } = input ?? ({} as StaticSiteInput);
  if (!Array.isArray(markdownFiles) || markdownFiles.length === 0) throw new Error('At least one Markdown file is required');
  if (!Array.isArray(assets) || (renderMarkdown != null && typeof renderMarkdown !== 'function')) throw new Error('Static publishing input is invalid');
  const base = canonicalBase(input.site?.canonicalBase);
  const language = siteLanguage(input.site?.language);

  const pages = markdownFiles
    .map((page) => {
      if (!isRecord(page)) throw new Error('Markdown file is invalid');
      const path = checkSiteWebPath(page.path, 'Markdown path');
      if (!isMarkdownPath(path)) throw new Error('Markdown files need a supported Markdown extension');
      return { path, markdown: String(page.markdown ?? ''), title: optionalText(page.title, 'Page title', 200) };
    })
    .sort(byPath);
  const siteAssets: SiteAssetFile[] = assets
    .map((asset) => {
      if (!isRecord(asset)) throw new Error('Asset is invalid');
      return {
        path: checkSiteWebPath(asset.path, 'Asset path'),
        mime: optionalText(asset.mime, 'Asset MIME type', 100) ?? DEFAULT_MIME,
        content: (asset.content ?? asset.data ?? '') as SiteContent,
      };
    })
    .sort(byPath);

  const pageMap = new Map(pages.map((page) => [page.path, pagePathFor(page.path)]));
  const assetMap = new Map(siteAssets.map((asset) => [asset.path, asset.path]));
  checkCollisions(pages.map((page) => page.path), siteAssets.map((asset) => asset.path), [...pageMap.values(), ...assetMap.keys()]);

  const written = new Set([...pageMap.values(), ...assetMap.values()]);
  const pageFiles: SitePageFile[] = [];
  for (const page of pages) {
    const outputPath = pageMap.get(page.path)!;
    const markdown = rewriteSitePageLinks(page.markdown, page.path, { pageMap, assetMap });
    const title = pageTitle(page.title, page.markdown, page.path);
    const rendered = renderMarkdown
      ? await renderMarkdown(markdown, { sourcePath: page.path, outputPath, title, wikiLinkResolver: siteWikiLinkResolver(page.path, outputPath, pageMap) })
      : { body: `<article class="markdown-source"><pre>${escapeHtml(markdown)}</pre></article>`, styles: SOURCE_STYLES };
    if (!isRecord(rendered) || typeof rendered.body !== 'string' || typeof rendered.styles !== 'string') {
      throw new Error('Markdown renderer must return HTML and rendering styles');
    }
    const canonical = base === null ? null : base + encodeSitePath(outputPath);
    pageFiles.push({ path: outputPath, mime: PAGE_MIME, content: siteHtmlPage({ language, title, canonical, body: withUnwrittenLinksAsText(rendered.body, outputPath, written), styles: rendered.styles }), sourcePath: page.path });
  }

  const files = [...pageFiles, ...siteAssets].sort(byPath);
  const outputs = new Set(pageFiles.map((page) => page.path));
  return {
    version: 1,
    files,
    manifest: {
      version: 1,
      entry: outputs.has('index.html') ? 'index.html' : pageFiles[0].path,
      pages: pageFiles.map(({ path, sourcePath }) => ({ path, sourcePath })).sort(byPath),
      files: files.map(({ path, mime }) => ({ path, mime })),
    },
  };
}
