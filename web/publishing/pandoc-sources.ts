// Pandoc reads on its own the pictures, cover image, style sheets, citation
// style and bibliography files a document names, and embeds what it reads
// in Word, OpenDocument and EPUB files. An export must not carry a file of
// the user's from outside the workspace because a document asked for it:
// local references that resolve outside the allowed folders are dropped
// before the run and listed, so the panel can say what was not embedded.
// Remote and data addresses keep the engine's own behaviour. Paths are
// judged as written: a symbolic link inside a root is not followed here.
import type { Nodes, Parents } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { toMarkdown } from 'mdast-util-to-markdown';
import { isMap, isScalar, isSeq, parseDocument, visit, type Document } from 'yaml';
import { splitFrontMatter } from '../render/front-matter';

export interface PandocSourceLimits {
  /** Folders whose files may be embedded: the workspace roots. */
  roots: string[];
  /**
   * The folders the engine searches for relative references (the request's
   * resource path, the document's folder); they may be embedded from too.
   * None: the engine searches only its own working folder.
   */
  resourceFolders: string[];
}

export interface ConfinedPandocSource {
  markdown: string;
  /** The references dropped, as written, each once. */
  notEmbedded: string[];
}

/** Metadata fields whose values name files the engine reads. */
const FILE_FIELDS = new Set(['bibliography', 'citation-abbreviations', 'cover-image', 'csl', 'css', 'epub-cover-image']);
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const SOURCE_ATTRIBUTE = /(\s(?:src|poster)\s*=\s*)("[^"]*"|'[^']*'|[^\s"'=<>`]+)/gi;

interface Range {
  start: number;
  end: number;
}

interface Replacement extends Range {
  text: string;
}

/** An absolute path with "." and ".." resolved as text; ".." at the top stays there. */
function normalizeAbsolute(path: string): string {
  const segments: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return `/${segments.join('/')}`;
}

/** True when a relative path leaves the folder it starts from. */
function climbsOut(path: string): boolean {
  let depth = 0;
  for (const segment of path.split('/')) {
    if (segment === '..') depth -= 1;
    else if (segment !== '' && segment !== '.') depth += 1;
    if (depth < 0) return true;
  }
  return false;
}

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

function createJudge({ roots, resourceFolders }: PandocSourceLimits) {
  const allowed = [...roots, ...resourceFolders].filter((folder) => folder.startsWith('/')).map(normalizeAbsolute);
  const folders = resourceFolders.filter((folder) => folder.startsWith('/'));
  const inside = (path: string) => allowed.some((folder) => folder === '/' || path === folder || path.startsWith(`${folder}/`));

  /** `field` true for metadata files, which the engine may also look for in its working folder. */
  const allowsPath = (path: string, field: boolean): boolean => {
    if (path.startsWith('/')) return inside(normalizeAbsolute(path));
    if ((field || folders.length === 0) && climbsOut(path)) return false;
    return folders.every((folder) => inside(normalizeAbsolute(`${folder}/${path}`)));
  };

  return (address: string, field = false): boolean => {
    const text = address.trim();
    if (!text) return true;
    if (SCHEME.test(text) && !/^file:/i.test(text)) return true;
    let candidates: string[];
    if (/^file:/i.test(text)) {
      let path: string | null = null;
      try {
        path = decoded(new URL(text).pathname);
      } catch {
        // An address that does not parse is not read either way; drop it to be sure.
      }
      if (path === null) return false;
      candidates = [path];
    } else {
      const cut = text.search(/[?#]/);
      const forms = cut < 0 ? [text] : [text, text.slice(0, cut)];
      candidates = forms.flatMap((form) => [form, decoded(form) ?? form]);
    }
    return candidates.every((path) => allowsPath(path, field));
  };
}

type Judge = ReturnType<typeof createJudge>;

function applyReplacements(text: string, replacements: Replacement[]): string {
  let result = text;
  for (const { start, end, text: written } of [...replacements].sort((a, b) => b.start - a.start)) {
    result = result.slice(0, start) + written + result.slice(end);
  }
  return result;
}

interface MarkdownScan {
  nodes: Nodes[];
  definitions: Map<string, string>;
  /** Source ranges of code, where nothing is read. */
  code: Range[];
}

/** Whether a code node is raw output (```{=html} or `…`{=html}), which the engine passes on as markup. */
function isRawOutput(node: Nodes, text: string, end: number): boolean {
  if (node.type === 'code') return /^\{=/.test(node.lang ?? '');
  return node.type === 'inlineCode' && text.startsWith('{=', end);
}

/** The text with every tag blanked out (line breaks kept), so what lies between tags reads as Markdown. */
function withoutTags(html: string): string {
  return html.replace(/<[^>]*>/g, (tag) => tag.replace(/[^\n]/g, ' '));
}

function scanMarkdown(text: string): MarkdownScan {
  const scan: MarkdownScan = { nodes: [], definitions: new Map(), code: [] };
  const blocks: { value: string; start: number }[] = [];
  const collect = (node: Nodes) => {
    scan.nodes.push(node);
    if (node.type === 'definition') scan.definitions.set(node.identifier, node.url);
    if ((node.type === 'code' || node.type === 'inlineCode') && node.position && !isRawOutput(node, text, node.position.end.offset!)) {
      scan.code.push({ start: node.position.start.offset!, end: node.position.end.offset! });
    }
    if (node.type === 'html' && node.position) blocks.push({ value: node.value, start: node.position.start.offset! });
    if ('children' in node) for (const child of (node as Parents).children) collect(child);
  };
  collect(fromMarkdown(text));
  // The engine reads Markdown between the tags of an HTML block, with the
  // document's link definitions.
  const definitions = [...scan.definitions.keys()].map((label) => `[${label.replace(/[[\]\\]/g, '\\$&')}]: #`).join('\n');
  for (const { value, start } of blocks) {
    const pictures = (node: Nodes) => {
      const { position } = node;
      if ((node.type === 'image' || node.type === 'imageReference') && position && position.end.offset! <= value.length) {
        scan.nodes.push({ ...node, position: { start: { ...position.start, offset: position.start.offset! + start }, end: { ...position.end, offset: position.end.offset! + start } } });
      }
      if ('children' in node) for (const child of (node as Parents).children) pictures(child);
    };
    pictures(fromMarkdown(`${withoutTags(value)}\n\n${definitions}`));
  }
  return scan;
}

const NAMED_ENTITIES: Record<string, string> = { amp: '&', sol: '/', period: '.', colon: ':', lt: '<', gt: '>', quot: '"', apos: "'", num: '#', percnt: '%' };

/** An attribute value as the engine reads it: character references decoded; null when one is not understood. */
function attributeValue(raw: string): string | null {
  const value = /^["']/.test(raw) ? raw.slice(1, -1) : raw;
  let understood = true;
  const text = value.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);?/gi, (whole, name: string) => {
    if (name[0] !== '#') return NAMED_ENTITIES[name.toLowerCase()] ?? ((understood = false), whole);
    const code = name[1] === 'x' || name[1] === 'X' ? Number.parseInt(name.slice(2), 16) : Number.parseInt(name.slice(1), 10);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : ((understood = false), whole);
  });
  return understood ? text : null;
}

/** A picture the engine would read: its text range and address; `alt` is null for a source in raw HTML. */
interface PictureSite extends Range {
  address: string;
  alt: string | null;
  title?: string | null;
}

/** The Markdown pictures, inline and by reference, outside `skip`. */
function nodeSites({ nodes, definitions }: MarkdownScan, skip: Range[]): PictureSite[] {
  const sites: PictureSite[] = [];
  for (const node of nodes) {
    const start = node.position?.start.offset;
    const end = node.position?.end.offset;
    if (start === undefined || end === undefined || skip.some((range) => start >= range.start && start < range.end)) continue;
    const address = node.type === 'image' ? node.url : node.type === 'imageReference' ? definitions.get(node.identifier) : undefined;
    if (address === undefined) continue;
    const { alt, title } = node as { alt?: string | null; title?: string | null };
    sites.push({ start, end, address, alt: alt ?? '', title });
  }
  return sites;
}

/**
 * The `src` and `poster` values in the whole text outside `taken`, not only
 * where this parser sees HTML: the engine's parser may see HTML elsewhere.
 * A value with a character reference not understood keeps its raw text.
 */
function attributeSites(text: string, taken: Range[]): (PictureSite & { understood: boolean })[] {
  const sites: (PictureSite & { understood: boolean })[] = [];
  for (const match of text.matchAll(SOURCE_ATTRIBUTE)) {
    const start = match.index + match[1].length;
    const end = start + match[2].length;
    if (taken.some((range) => start < range.end && end > range.start)) continue;
    const source = attributeValue(match[2]);
    sites.push({ start, end, address: source ?? match[2], alt: null, understood: source !== null });
  }
  return sites;
}

/** Replacements dropping the pictures and HTML sources that are not allowed. */
function sourceReplacements(text: string, scan: MarkdownScan, judge: Judge, dropped: string[], skip: Range[] = []): Replacement[] {
  const replacements: Replacement[] = [];
  const drop = (address: string) => {
    if (!dropped.includes(address)) dropped.push(address);
  };
  for (const site of nodeSites(scan, skip)) {
    if (judge(site.address)) continue;
    drop(site.address);
    replacements.push({ ...site, text: pictureDescription(site.alt ?? '') });
  }
  for (const site of attributeSites(text, [...skip, ...scan.code, ...replacements])) {
    if (site.understood && judge(site.address)) continue;
    drop(site.address);
    replacements.push({ ...site, text: '""' });
  }
  return replacements;
}

/** What a picture left out gives way to: its description, as Markdown text. */
function pictureDescription(alt: string): string {
  return alt ? toMarkdown({ type: 'paragraph', children: [{ type: 'text', value: alt }] }).trimEnd() : '';
}

function confineText(text: string, judge: Judge, dropped: string[]): string {
  return applyReplacements(text, sourceReplacements(text, scanMarkdown(text), judge, dropped));
}

/** A metadata block's YAML with file fields and pictures in its texts dropped where not allowed; null when unchanged. */
function confineMetadata(yamlText: string, judge: Judge, dropped: string[]): string | null {
  let document: Document;
  try {
    document = parseDocument(yamlText);
  } catch {
    return null;
  }
  if (document.errors.length || !isMap(document.contents)) return null;
  let changed = false;
  const keep = (value: unknown): boolean => {
    if (typeof value !== 'string' || judge(value, true)) return true;
    if (!dropped.includes(value)) dropped.push(value);
    changed = true;
    return false;
  };
  visit(document, {
    Pair(_key, pair) {
      const field = isScalar(pair.key) ? String(pair.key.value) : '';
      if (!FILE_FIELDS.has(field)) return undefined;
      if (isScalar(pair.value)) return keep(pair.value.value) ? undefined : visit.REMOVE;
      if (isSeq(pair.value)) pair.value.items = pair.value.items.filter((item) => !isScalar(item) || keep(item.value));
      return undefined;
    },
    Scalar(_key, scalar) {
      if (typeof scalar.value !== 'string') return;
      const before = dropped.length;
      const text = confineText(scalar.value, judge, dropped);
      if (text !== scalar.value || dropped.length !== before) {
        scalar.value = text;
        changed = true;
      }
    },
  });
  return changed ? document.toString() : null;
}

/** Metadata blocks in the body: "---" after a blank line, up to "---" or "...", outside code. */
function metadataBlocks(body: string, code: Range[]): Range[] {
  const blocks: Range[] = [];
  const lines = body.split(/(?<=\n)/);
  const offsets: number[] = [];
  lines.reduce((offset, line) => (offsets.push(offset), offset + line.length), 0);
  for (let index = 0; index < lines.length; index += 1) {
    const opens = /^---[ \t]*\r?\n$/.test(lines[index]) && (index === 0 || lines[index - 1].trim() === '') && (lines[index + 1] ?? '').trim() !== '';
    if (!opens || code.some((range) => offsets[index] >= range.start && offsets[index] < range.end)) continue;
    const close = lines.findIndex((line, at) => at > index && /^(?:---|\.\.\.)[ \t]*(?:\r?\n)?$/.test(line));
    if (close < 0) break;
    blocks.push({ start: offsets[index] + lines[index].length, end: offsets[close] });
    index = close;
  }
  return blocks;
}

/**
 * The Markdown with every local reference the engine would read from
 * outside the allowed folders dropped: pictures (inline, by reference and in
 * raw HTML, also inside metadata texts) and the metadata's file fields.
 */
export function confinePandocSources(markdown: string, limits: PandocSourceLimits): ConfinedPandocSource {
  const judge = createJudge(limits);
  const dropped: string[] = [];
  const { frontMatter, body } = splitFrontMatter(markdown);
  let head = frontMatter;
  if (frontMatter) {
    const opening = frontMatter.indexOf('\n') + 1;
    const closing = frontMatter.lastIndexOf('\n', frontMatter.length - 2) + 1;
    const yamlText = confineMetadata(frontMatter.slice(opening, closing), judge, dropped);
    if (yamlText !== null) head = frontMatter.slice(0, opening) + yamlText + frontMatter.slice(closing);
  }
  const scan = scanMarkdown(body);
  const blocks = metadataBlocks(body, scan.code);
  const replacements = sourceReplacements(body, scan, judge, dropped, blocks);
  for (const { start, end } of blocks) {
    const yamlText = confineMetadata(body.slice(start, end), judge, dropped);
    if (yamlText !== null) replacements.push({ start, end, text: yamlText });
  }
  return { markdown: head + applyReplacements(body, replacements), notEmbedded: dropped };
}

/** Output formats whose files hold the pictures they show: the engine, run sandboxed, reads none itself. */
export const PICTURE_EMBEDDING_FORMATS: ReadonlySet<string> = new Set(['docx', 'epub', 'odt']);

export interface PandocPictureSources {
  /** The rendered diagrams the Markdown names under "brindlemar-export-diagrams/". */
  diagrams: readonly { name: string; content: string }[];
  /** A local picture as a data: address read through the picture gate; null when refused. */
  readPicture(address: string): Promise<string | null>;
}

const DIAGRAM_PREFIX = 'brindlemar-export-diagrams/';
const UTF8 = new TextEncoder();

function svgDataAddress(content: string): string {
  let binary = '';
  for (const byte of UTF8.encode(content)) binary += String.fromCharCode(byte);
  return `data:image/svg+xml;base64,${btoa(binary)}`;
}

/**
 * The Markdown with every local picture (inline, by reference, in raw HTML;
 * metadata blocks aside) written as a data: address, so that an engine that
 * reads no file beyond its input still embeds them: rendered diagrams from
 * `diagrams`, other pictures through `readPicture`. A picture that cannot be
 * read gives way to its description and is listed.
 */
export async function embedPandocPictures(markdown: string, sources: PandocPictureSources): Promise<ConfinedPandocSource> {
  const { frontMatter, body } = splitFrontMatter(markdown);
  const scan = scanMarkdown(body);
  const nodes = nodeSites(scan, metadataBlocks(body, scan.code));
  const sites = [...nodes, ...attributeSites(body, [...scan.code, ...nodes])].filter((site) => site.address.trim() && (!SCHEME.test(site.address.trim()) || /^file:/i.test(site.address.trim())));
  const reads = new Map<string, Promise<string | null>>();
  const read = (address: string) => {
    if (!reads.has(address)) {
      const diagram = address.startsWith(DIAGRAM_PREFIX) ? sources.diagrams.find((asset) => asset.name === address.slice(DIAGRAM_PREFIX.length)) : undefined;
      reads.set(address, diagram ? Promise.resolve(svgDataAddress(diagram.content)) : sources.readPicture(address).catch(() => null));
    }
    return reads.get(address)!;
  };
  const notEmbedded: string[] = [];
  const replacements: Replacement[] = [];
  for (const site of sites) {
    const data = await read(site.address.trim());
    if (data === null && !notEmbedded.includes(site.address)) notEmbedded.push(site.address);
    if (site.alt === null) replacements.push({ ...site, text: `"${data ?? ''}"` });
    else if (data === null) replacements.push({ ...site, text: pictureDescription(site.alt) });
    else replacements.push({ ...site, text: toMarkdown({ type: 'paragraph', children: [{ type: 'image', url: data, alt: site.alt, title: site.title }] }).trimEnd() });
  }
  return { markdown: frontMatter + applyReplacements(body, replacements), notEmbedded };
}
