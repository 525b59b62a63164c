// Retargets the local links of a page to where the pages and assets they name
// end up: a site's output paths, or the new names of an imported folder. Text
// outside the rewritten links stays byte for byte.
import type { Nodes, Parents } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { toMarkdown } from 'mdast-util-to-markdown';
import { splitFrontMatter } from '../render/front-matter';
import { encodeSitePath, relativeSitePath, resolveSitePath, siteFolderOf } from './site-paths';

export interface SiteLinkMaps {
  /** Source path of a page (inside the site) → its output path. */
  pageMap?: Record<string, string> | Map<string, string>;
  /** Source path of an asset → its output path. */
  assetMap?: Record<string, string> | Map<string, string>;
}

interface Replacement {
  start: number;
  end: number;
  text: string;
}

const SKIPPED = /^(?:#|\/\/|[a-z][a-z0-9+.-]*:)/i;

function lookup(map: SiteLinkMaps['pageMap'], key: string): string | undefined {
  if (!map) return undefined;
  return map instanceof Map ? map.get(key) : Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

export function rewriteSitePageLinks(markdown: string, sourcePath: string, maps: SiteLinkMaps = {}): string {
  const { frontMatter, body } = splitFrontMatter(markdown);
  const outputFolder = siteFolderOf(lookup(maps.pageMap, sourcePath) ?? sourcePath);
  const replacements: Replacement[] = [];

  const retarget = (address: string): string | null => {
    if (!address || SKIPPED.test(address)) return null;
    const cut = address.search(/[?#]/);
    const rawPath = cut < 0 ? address : address.slice(0, cut);
    let path: string;
    try {
      path = decodeURIComponent(rawPath).replace(/\\/g, '/');
    } catch {
      return null;
    }
    // A leading "/" starts at the site's root.
    const resolved = resolveSitePath(path.startsWith('/') ? '' : siteFolderOf(sourcePath), path);
    if (resolved === null) return null;
    // As in the workspace index, a link to a page may leave out its ".md".
    const bare = !/\.[^./]*$/.test(resolved);
    const target = lookup(maps.pageMap, resolved) ?? lookup(maps.assetMap, resolved) ?? (bare ? lookup(maps.pageMap, `${resolved}.md`) : undefined);
    if (target === undefined) return null;
    // A link that reaches its file from the copy's place as it is written stays as written.
    if (!path.startsWith('/') && resolveSitePath(outputFolder, path) === target) return null;
    return encodeSitePath(relativeSitePath(outputFolder, target)) + (cut < 0 ? '' : address.slice(cut));
  };

  // Children first: a rewritten node written back whole replaces what was recorded inside it.
  const visit = (node: Nodes) => {
    if ('children' in node) for (const child of (node as Parents).children) visit(child);
    if (node.type !== 'link' && node.type !== 'image' && node.type !== 'definition') return;
    const url = retarget(node.url);
    const start = node.position?.start.offset;
    const end = node.position?.end.offset;
    if (url === null || start === undefined || end === undefined) return;
    node.url = url;
    for (let index = replacements.length - 1; index >= 0; index -= 1) {
      if (replacements[index].start >= start && replacements[index].end <= end) replacements.splice(index, 1);
    }
    replacements.push({ start, end, text: toMarkdown(node).trimEnd() });
  };
  visit(fromMarkdown(body));

  let text = body;
  for (const { start, end, text: written } of replacements.sort((a, b) => b.start - a.start)) {
    text = text.slice(0, start) + written + text.slice(end);
  }
  return frontMatter + text;
}

/**
 * The page's HTML with each link to a local file the site did not write
 * (`written`, output paths) turned into its text: a visitor meets no page
 * that is not there. Addresses with a scheme and anchors stay links.
 */
export function withUnwrittenLinksAsText(html: string, outputPath: string, written: ReadonlySet<string>): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  const folder = siteFolderOf(outputPath);
  let changed = false;
  for (const link of Array.from(template.content.querySelectorAll('a[href]'))) {
    const address = link.getAttribute('href') ?? '';
    if (SKIPPED.test(address)) continue;
    const cut = address.search(/[?#]/);
    let path = cut < 0 ? address : address.slice(0, cut);
    try {
      path = decodeURIComponent(path);
    } catch {
      // An address that does not decode names no file the site wrote.
    }
    // A link to an anchor of the page itself stays.
    const target = path === '' ? outputPath : resolveSitePath(path.startsWith('/') ? '' : folder, path);
    if (target !== null && written.has(target)) continue;
    link.replaceWith(...Array.from(link.childNodes));
    changed = true;
  }
  return changed ? template.innerHTML : html;
}
