// The browser edition's workspace index: built in the page from the files of
// the browser folders on every call, answering scans, queries and backlinks
// in the shapes the desktop backend uses. Its rules are simpler than the
// backend's: it also searches each document's whole text, keeps tags as
// written, and finds backlinks only in the target's own folder.
import { parseDocument } from 'yaml';
import type { Token } from 'markdown-it';
import { splitFrontMatter } from '../render/front-matter';
import { parseMarkdownBlocks, scanMarkdownHeadings } from '../render/markdown-blocks';
import { splitWikiLink } from '../render/wiki-link';
import type { Backlink, BacklinksResult, IndexDocument, IndexHeading, IndexLink, IndexProperty, IndexStats, QueryResult } from './index-types';

export const BROWSER_INDEX_LIMITS = {
  roots: 8,
  documents: 10_000,
  fileBytes: 2_097_152,
  headings: 512,
  wikiLinks: 1024,
  markdownLinks: 1024,
  tags: 256,
  frontMatterLines: 512,
  propertyKeys: 256,
  propertyValues: 128,
  aliases: 50,
} as const;

/** One file of a browser folder, read. */
export interface CollectedFile {
  root: string;
  path: string;
  relativePath: string;
  name: string;
  content: string;
  bytes?: number;
  modifiedMs?: number | null;
}

export interface BrowserIndexDocument extends IndexDocument {
  /** The title, path, headings and whole text, lower-cased, for text queries. */
  searchText: string;
}

export interface BrowserKnowledgeIndex {
  roots: string[];
  documents: BrowserIndexDocument[];
  stats: IndexStats;
  truncated: boolean;
  warnings: string[];
}

export interface BrowserQuery {
  text?: string;
  tags?: string[];
  properties?: Array<{ key: string; value?: string }>;
  matchAll?: boolean;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;
const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const lineEnds = (text: string) => text.split('\n').length - 1;

/** Front matter's properties: a YAML mapping's first entries with their plain values as text. */
function readProperties(frontMatter: string): IndexProperty[] {
  const lines = frontMatter.split('\n');
  // Without the opening and closing delimiter lines (the last entry is what follows the final line end).
  const yaml = lines.slice(1, frontMatter.endsWith('\n') ? -2 : -1).join('\n');
  const document = parseDocument(yaml, { stringKeys: true, uniqueKeys: false });
  if (document.errors.length) return [];
  let value: unknown;
  try {
    value = document.toJS({ maxAliasCount: BROWSER_INDEX_LIMITS.aliases });
  } catch {
    return [];
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return [];
  const plain = (item: unknown) => typeof item === 'string' || typeof item === 'number' || typeof item === 'boolean';
  return Object.entries(value)
    .slice(0, BROWSER_INDEX_LIMITS.propertyKeys)
    .map(([key, entry]) => ({
      key: String(key),
      values: (Array.isArray(entry) ? entry : [entry]).filter(plain).slice(0, BROWSER_INDEX_LIMITS.propertyValues).map(String),
    }));
}

export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_\s-]/gu, '')
    .replace(/\s+/g, '-');
}

const propertyValues = (properties: IndexProperty[], key: string) => properties.find((property) => property.key.toLowerCase() === key)?.values ?? [];

/** What the body's inline text yields: links and tags, with their lines. */
interface BodyScan {
  wikiLinks: IndexLink[];
  markdownLinks: IndexLink[];
  tags: string[];
  truncated: boolean;
}

const WIKI_LINK = /(!?)\[\[([^\]\n]+)\]\]/g;
const INLINE_TAG = /(^|[\s(])#([\p{L}\p{N}_/-]{1,80})(?![\p{L}\p{N}_/-])/gu;

function scanText(text: string, line: number, scan: BodyScan): void {
  for (const match of text.matchAll(WIKI_LINK)) {
    if (scan.wikiLinks.length >= BROWSER_INDEX_LIMITS.wikiLinks) {
      scan.truncated = true;
      break;
    }
    const { target, label } = splitWikiLink(match[2]!);
    scan.wikiLinks.push({ target: target.trim(), label: label?.trim() || null, line, embed: match[1] === '!', external: false });
  }
  const blanked = text.replace(WIKI_LINK, (whole) => ' '.repeat(whole.length));
  for (const match of blanked.matchAll(INLINE_TAG)) scan.tags.push(match[2]!);
}

function scanInline(children: Token[], firstLine: number, scan: BodyScan): void {
  let line = firstLine;
  let insideLink = 0;
  children.forEach((child, index) => {
    if (child.type === 'softbreak' || child.type === 'hardbreak') line += 1;
    else if (child.type === 'link_open' || child.type === 'image') {
      const image = child.type === 'image';
      const target = String(child.attrGet(image ? 'src' : 'href') ?? '');
      const first = children[index + 1];
      const label = image ? child.content : first && first.type !== 'link_close' ? first.content : null;
      if (scan.markdownLinks.length >= BROWSER_INDEX_LIMITS.markdownLinks) scan.truncated = true;
      else {
        const trimmed = target.trim();
        scan.markdownLinks.push({ target, label: label || null, line, embed: image, external: SCHEME.test(trimmed) || trimmed.startsWith('//') });
      }
      if (!image) insideLink += 1;
    } else if (child.type === 'link_close') insideLink = Math.max(0, insideLink - 1);
    else if (child.type === 'text' && !insideLink) scanText(child.content, line, scan);
  });
}

function buildDocument(file: CollectedFile): BrowserIndexDocument {
  const content = String(file.content ?? '');
  const { frontMatter, body } = splitFrontMatter(content);
  const frontMatterLines = lineEnds(frontMatter);
  const properties = frontMatter && frontMatterLines <= BROWSER_INDEX_LIMITS.frontMatterLines ? readProperties(frontMatter) : [];
  let truncated = false;

  const scanned = scanMarkdownHeadings(content);
  if (scanned.length > BROWSER_INDEX_LIMITS.headings) truncated = true;
  const headings: IndexHeading[] = scanned.slice(0, BROWSER_INDEX_LIMITS.headings).map((heading) => ({
    level: heading.level,
    text: heading.text,
    slug: headingSlug(heading.text),
    line: lineEnds(content.slice(0, heading.position)) + 1,
  }));

  const scan: BodyScan = { wikiLinks: [], markdownLinks: [], tags: [], truncated: false };
  for (const value of propertyValues(properties, 'tags')) {
    for (const piece of value.split(/[\s,]+/)) if (piece) scan.tags.push(piece.replace(/^#/, ''));
  }
  // A table cell's inline text has no lines of its own: it is on the line of its row.
  let blockLine = 0;
  for (const token of parseMarkdownBlocks(body)) {
    blockLine = token.map?.[0] ?? blockLine;
    if (token.type === 'inline' && token.children) scanInline(token.children, frontMatterLines + blockLine + 1, scan);
  }
  const distinct = [...new Set(scan.tags.filter(Boolean))];
  truncated ||= scan.truncated || distinct.length > BROWSER_INDEX_LIMITS.tags;

  const relativePath = String(file.relativePath ?? '').replace(/\\/g, '/') || file.name;
  const name = file.name || file.path.split(/[\\/]/).pop() || '';
  const title =
    propertyValues(properties, 'title')[0] ?? headings.find((heading) => heading.level === 1)?.text ?? (name.replace(MARKDOWN_EXTENSION, '') || 'Untitled');
  return {
    root: file.root,
    path: file.path,
    relativePath,
    name,
    title,
    bytes: typeof file.bytes === 'number' ? file.bytes : utf8Length(content),
    modifiedMs: typeof file.modifiedMs === 'number' ? file.modifiedMs : null,
    fieldsTruncated: truncated,
    headings,
    wikiLinks: scan.wikiLinks,
    markdownLinks: scan.markdownLinks,
    tags: distinct.slice(0, BROWSER_INDEX_LIMITS.tags),
    properties,
    searchText: [title, relativePath, ...headings.map((heading) => heading.text), content].join('\n').toLowerCase(),
  };
}

/** The index of the first 10,000 `files`, sorted by title and then path. */
export function buildBrowserKnowledgeIndex(files: CollectedFile[], roots: string[]): BrowserKnowledgeIndex {
  const taken = files.slice(0, BROWSER_INDEX_LIMITS.documents);
  const collator = new Intl.Collator();
  const documents = taken.map(buildDocument).sort((a, b) => collator.compare(a.title, b.title) || collator.compare(a.path, b.path));
  const stats: IndexStats = {
    directoriesVisited: 0,
    entriesVisited: taken.length,
    markdownFilesSeen: taken.length,
    filesIndexed: documents.length,
    skippedOversized: 0,
    skippedUnreadable: 0,
    duplicateFiles: 0,
    bytesIndexed: documents.reduce((sum, document) => sum + document.bytes, 0),
  };
  return {
    roots: [...new Set(roots.map(String))].slice(0, BROWSER_INDEX_LIMITS.roots),
    documents,
    stats,
    truncated: files.length > BROWSER_INDEX_LIMITS.documents || documents.some((document) => document.fieldsTruncated),
    warnings: documents.filter((document) => document.fieldsTruncated).map((document) => `${document.path}: note structure limit reached`),
  };
}

const heldLimit = (limit: number | undefined, fallback: number) => Math.min(2000, Math.max(1, Math.floor(Number(limit) || fallback)));

function matches(document: BrowserIndexDocument, text: string, tags: string[], properties: Array<{ key: string; value?: string }>, matchAll: boolean): boolean {
  const criteria: boolean[] = [];
  if (text) criteria.push(document.searchText.includes(text));
  const own = document.tags.map((tag) => tag.toLowerCase());
  for (const tag of tags) criteria.push(own.includes(tag));
  for (const filter of properties) {
    const key = String(filter.key ?? '').trim().toLowerCase();
    const value = String(filter.value ?? '').trim().toLowerCase();
    criteria.push(
      document.properties.some(
        (property) => property.key.toLowerCase() === key && (!value || property.values.some((entry) => entry.trim().toLowerCase() === value)),
      ),
    );
  }
  if (!criteria.length) return true;
  return matchAll ? criteria.every(Boolean) : criteria.some(Boolean);
}

/** The documents matching `query`, in index order. */
export function queryBrowserKnowledgeIndex(index: BrowserKnowledgeIndex, query: BrowserQuery, limit?: number): QueryResult {
  const text = String(query?.text ?? '').trim().toLowerCase();
  const tags = (Array.isArray(query?.tags) ? query.tags : [])
    .map((tag) => String(tag).trim().replace(/^#/, '').toLowerCase())
    .filter(Boolean);
  const properties = Array.isArray(query?.properties) ? query.properties : [];
  const found = index.documents.filter((document) => matches(document, text, tags, properties, query?.matchAll !== false));
  const held = heldLimit(limit, 200);
  return { documents: found.slice(0, held), totalMatches: found.length, truncated: found.length > held, indexTruncated: index.truncated };
}

/** The key a link target and a note's names are compared by. */
export function backlinkKey(value: string): string {
  return value.trim().replace(/\\/g, '/').replace(MARKDOWN_EXTENSION, '').replace(/^\.\//, '').toLowerCase();
}

function decoded(target: string): string | null {
  try {
    return decodeURIComponent(target);
  } catch {
    return null;
  }
}

/** `target` resolved against the folder of `relativePath`; null when ".." climbs above the root. */
function resolveFrom(relativePath: string, target: string): string | null {
  const segments = target.startsWith('/') ? [] : relativePath.split('/').slice(0, -1);
  for (const segment of target.split('/')) {
    if (!segment || segment === '.') continue;
    if (segment !== '..') segments.push(segment);
    else if (!segments.pop()) return null;
  }
  return segments.join('/');
}

/** The links to the document at exactly `targetPath`, from the documents of its own root. */
export function backlinksInBrowserIndex(index: BrowserKnowledgeIndex, targetPath: string, limit?: number): BacklinksResult {
  const target = index.documents.find((document) => document.path === targetPath);
  if (!target) return { targetPath, backlinks: [], totalMatches: 0, truncated: false, indexTruncated: index.truncated };
  const relativeKey = backlinkKey(target.relativePath);
  const keys = new Set([backlinkKey(target.path), relativeKey, backlinkKey(target.name), backlinkKey(target.title), relativeKey.split('/').pop() ?? ''].filter(Boolean));
  const found: Backlink[] = [];
  const record = (source: BrowserIndexDocument, link: IndexLink, kind: 'wiki' | 'markdown') =>
    found.push({ sourcePath: source.path, sourceTitle: source.title, sourceRelativePath: source.relativePath, line: link.line, kind, target: link.target, label: link.label ?? null });
  for (const source of index.documents) {
    if (source.root !== target.root) continue;
    for (const link of source.wikiLinks) {
      const key = backlinkKey(link.target.split('#', 1)[0]!);
      if (key.includes('/') ? key === relativeKey : keys.has(key)) record(source, link, 'wiki');
    }
    for (const link of source.markdownLinks) {
      if (link.external || link.embed) continue;
      const path = decoded(link.target.split(/[?#]/, 1)[0]!);
      const resolved = path === null ? null : resolveFrom(source.relativePath, path);
      if (resolved !== null && backlinkKey(resolved) === relativeKey) record(source, link, 'markdown');
    }
  }
  const held = heldLimit(limit, 500);
  return { targetPath, backlinks: found.slice(0, held), totalMatches: found.length, truncated: found.length > held, indexTruncated: index.truncated };
}
