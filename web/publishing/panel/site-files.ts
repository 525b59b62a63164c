// The pages and images of a static site: the open document, the Markdown
// pages added to it, and every local image those pages show (pictures and
// embedded ones), placed at the paths the pages use to reach them. An image
// that cannot be read, or would have to come from outside the site's
// folder, is left out and counted; the rest of the site is still made.
import type { Definition, Image, ImageReference, Nodes, Text } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { resolveSitePath } from '..';
import { embedsPicture, parseWikiLink } from '../../render/wiki-link';
import type { PublishingDocument } from './publishing-document';

export interface SitePage {
  path: string;
  sourcePath: string | null;
  markdown: string;
  title?: string;
}

export interface SiteAsset {
  path: string;
  mime: string;
  content: Uint8Array | string;
}

export type AssetReader = (sourcePath: string, reference: string) => unknown;

const ABSOLUTE = /^(?:[a-z][a-z0-9+.-]*:|\/\/|\/|#)/i;

const slashes = (path: string) => path.replace(/\\/g, '/');
const folderOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');

/** A page added with "Add Markdown pages…", from the chooser's file record; null without a usable path. */
export function addedSitePage(record: unknown): SitePage | null {
  if (!record || typeof record !== 'object') return null;
  const file = record as Record<string, unknown>;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  const fileName = slashes(text(file.path)).split('/').pop() ?? '';
  const cleaned = fileName.replace(/[\0\r\n]/g, '').trim() || (fileName ? 'Page' : '');
  const path = slashes(text(file.relativePath) || text(file.name) || cleaned);
  if (!path) return null;
  return { path, sourcePath: text(file.path) || null, markdown: text(file.content), title: text(file.title) || undefined };
}

/** Every page's path relative to the deepest folder all source paths share, when two or more pages have one. */
function placePages(pages: SitePage[]): SitePage[] {
  const sourced = pages.filter((page) => page.sourcePath);
  if (sourced.length < 2) return pages;
  const folders = sourced.map((page) => folderOf(slashes(page.sourcePath!)).split('/'));
  let shared = folders[0];
  for (const folder of folders.slice(1)) {
    let length = 0;
    while (length < shared.length && length < folder.length && shared[length] === folder[length]) length += 1;
    shared = shared.slice(0, length);
  }
  const prefix = shared.length ? `${shared.join('/')}/` : '';
  return pages.map((page) => (page.sourcePath ? { ...page, path: slashes(page.sourcePath).slice(prefix.length) } : page));
}

const WIKI_EMBED = /!\[\[([^\]\r\n]+)\]\]/g;

/** The pictures a text's wiki embeds show, as the addresses the rendered page gives them. */
function embeddedPictures(text: Text): string[] {
  return [...text.value.matchAll(WIKI_EMBED)].flatMap((match) => {
    const link = parseWikiLink(match[1]);
    return link && embedsPicture(link.path) ? [link.path.trim().replace(/\\/g, '/')] : [];
  });
}

/** The addresses of the page's images: image nodes, image references through their definitions, and embedded pictures. */
function imageAddresses(markdown: string): string[] {
  const tree = fromMarkdown(markdown);
  const definitions = new Map<string, string>();
  const images: Array<Image | ImageReference> = [];
  const embedded: string[] = [];
  const visit = (node: Nodes) => {
    if (node.type === 'definition') definitions.set((node as Definition).identifier, (node as Definition).url);
    if (node.type === 'image' || node.type === 'imageReference') images.push(node);
    if (node.type === 'text') embedded.push(...embeddedPictures(node));
    if ('children' in node) for (const child of node.children) visit(child as Nodes);
  };
  visit(tree);
  return [...images.map((node) => (node.type === 'image' ? node.url : definitions.get(node.identifier))), ...embedded].filter(
    (address): address is string => typeof address === 'string' && address !== '' && !ABSOLUTE.test(address),
  );
}

function decodedPath(address: string): string {
  const path = address.split(/[?#]/, 1)[0];
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

function decodeBase64(data: string): Uint8Array {
  const binary = atob(data.replace(/\s+/g, ''));
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}

/** The image read as a site file; null when it cannot be read (no saved page, a refusal, data that is not base64). */
async function readImage(page: SitePage, address: string, path: string, reader: AssetReader | undefined): Promise<SiteAsset | null> {
  if (!page.sourcePath || !reader) return null;
  const answer = (await Promise.resolve(reader(page.sourcePath, address)).catch(() => null)) as { ok?: unknown; dataUrl?: unknown } | null;
  if (!answer || answer.ok !== true) return null;
  const match = typeof answer.dataUrl === 'string' ? /^data:([^;,]*)((?:;[^;,]*)*);base64,(.*)$/is.exec(answer.dataUrl) : null;
  if (!match) return null;
  try {
    return { path, mime: match[1] || 'application/octet-stream', content: decodeBase64(match[3]) };
  } catch {
    return null;
  }
}

/**
 * The site's Markdown pages (the document first, then the added pages), its
 * assets (the document's own images under its page's folder, then every
 * other local image a page shows, read through `reader`) and how many images
 * were left out: each one that cannot be read or lies outside the site's folder.
 */
export async function collectSiteFiles(
  document: PublishingDocument,
  added: SitePage[],
  reader?: AssetReader,
): Promise<{ markdownFiles: SitePage[]; assets: SiteAsset[]; leftOut: number }> {
  const current: SitePage = { path: document.sourceName, sourcePath: document.sourcePath, markdown: document.markdown };
  const markdownFiles = placePages([current, ...added.filter((page) => page.path)]);
  const base = folderOf(markdownFiles[0].path);
  const assets: SiteAsset[] = document.assets.map((asset) => ({ path: base ? `${base}/${asset.path}` : asset.path, mime: asset.mime, content: asset.content }));
  const known = new Set(assets.map((asset) => asset.path));
  const missing = new Set<string>();
  for (const page of markdownFiles) {
    for (const address of imageAddresses(page.markdown)) {
      const path = resolveSitePath(folderOf(page.path), decodedPath(address));
      const key = path ?? `${page.path}\n${address}`;
      if (known.has(key) || missing.has(key)) continue;
      const asset = path ? await readImage(page, address, path, reader) : null;
      if (asset) {
        assets.push(asset);
        known.add(key);
      } else missing.add(key);
    }
  }
  return { markdownFiles, assets, leftOut: missing.size };
}
