// Plans the link updates a move or rename needs across the documents of a
// browser folder: wiki links by name or path, Markdown links by relative
// path, and the moved document's own relative links.
import { baseName } from '../../../core/paths';
import type { WebFileHandle } from './handles';
import { READ_SIZE_LIMIT, readInOrder } from './tree';

export interface RewritePlanEntry {
  documentPath: string;
  line: number;
  kind: 'wiki' | 'markdown';
  from: string;
  to: string;
}

export interface PlannedDocument {
  handle: WebFileHandle;
  /** The text the plan was made from. */
  original: string;
  planned: string;
}

export interface LinkPlan {
  entries: RewritePlanEntry[];
  /** Planned texts by web path, for the documents that change. */
  documents: Map<string, PlannedDocument>;
  truncated: boolean;
  /** A wiki link would get a new name it reads as the end of its target ("#", "|", "^", "[", "]"): shown, never applied. */
  wikiCannotName: boolean;
}

export interface PlanInput {
  path: string;
  /** The path inside the root. */
  relative: string;
  handle: WebFileHandle;
  content: string;
}

/** Most link rewrites one plan holds. */
export const REWRITE_LIMIT = 4096;

interface Edit {
  start: number;
  end: number;
  kind: RewritePlanEntry['kind'];
  from: string;
  to: string;
  /** What the document gets in place of `from`: `to`, and for a wiki link the words it showed, when they would change. */
  written: string;
}

const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;
const WIKI_LINK = /!?\[\[([^\]\n]*?)\]\]/g;
const MARKDOWN_LINK = /!?\[[^\]\n]*\]\((?:<([^<>\s]+)>|([^\s()<>]+))(?:[ \t][^)\n]*)?\)/g;
const SCHEME_OR_ANCHOR = /^([a-z][a-z0-9+.-]*:|\/\/|#)/i;

/** The part of a link target before "?" or "#", and the rest. */
export function splitLinkSuffix(target: string): { path: string; suffix: string } {
  const cut = target.search(/[?#]/);
  return cut < 0 ? { path: target, suffix: '' } : { path: target.slice(0, cut), suffix: target.slice(cut) };
}

const folderSegments = (relative: string) => relative.split('/').slice(0, -1).filter(Boolean);

/** A link path resolved against a document's folder (or the root for "/…"), never above the root. */
export function resolveLinkPath(documentRelative: string, linkPath: string): string {
  const segments = linkPath.startsWith('/') ? [] : folderSegments(documentRelative);
  for (const segment of linkPath.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

/** The relative link from a folder to a path, both inside the root. */
export function relativeLinkPath(fromFolder: string, toPath: string): string {
  const from = fromFolder.split('/').filter(Boolean);
  const to = toPath.split('/').filter(Boolean);
  let common = 0;
  while (common < from.length && common < to.length - 1 && from[common] === to[common]) common += 1;
  const parts = [...from.slice(common).map(() => '..'), ...to.slice(common)];
  return parts.length ? parts.join('/') : '.';
}

/** A relative path as a Markdown link writes it: each name percent-encoded, so that "#", "?", "%", blanks and brackets stay part of it. */
function encodedLinkPath(path: string): string {
  return path
    .split('/')
    .map((name) => encodeURIComponent(name).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`))
    .join('/');
}

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

const folderOf = (relative: string) => folderSegments(relative).join('/');

const withoutMarkdownExtension = (path: string) => path.replace(MARKDOWN_EXTENSION, '');
const stemOf = (name: string) => (name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);

/** The key a wiki link's target names its note by: the part before "#", "/" separated, without "./", a Markdown extension or case. */
const wikiKey = (target: string) =>
  withoutMarkdownExtension(target.indexOf('#') < 0 ? target : target.slice(0, target.indexOf('#')))
    .replace(/\\/g, '/')
    .replace(/^\.\//, '')
    .toLowerCase();

/** The words a wiki link without a label shows, as the reader draws it: an embed its whole target, a link the part before "#". */
function shownWords(target: string, embed: boolean): string {
  const hash = target.indexOf('#');
  if (embed || hash < 0) return target;
  return target.slice(0, hash) || target.slice(hash + 1) || target;
}

/**
 * A wiki link's new target as written into `text`, keeping the words a link without a label showed: they follow
 * as its label, after "\|" on a line holding a "|" outside wiki links (a table row would end its cell at a bare one).
 */
function keepingShownWords(text: string, at: number, inner: string, embed: boolean, from: string, to: string): string {
  if (inner.includes('|')) return to;
  const words = shownWords(from, embed);
  if (words === shownWords(to, embed)) return to;
  const lineStart = text.lastIndexOf('\n', at) + 1;
  const lineEnd = text.indexOf('\n', at);
  const line = text.slice(lineStart, lineEnd < 0 ? text.length : lineEnd);
  const tableRow = line.replace(/\[\[[^\]\n]*\]\]/g, '').includes('|');
  return `${to}${tableRow ? '\\|' : '|'}${words}`;
}

/** Every Markdown link target that names a file: its raw text, its position and its decoded parts. */
function* markdownTargets(text: string) {
  for (const match of text.matchAll(MARKDOWN_LINK)) {
    const raw = match[1] ?? match[2];
    if (SCHEME_OR_ANCHOR.test(raw)) continue;
    const start = match.index + match[0].indexOf(match[1] !== undefined ? `<${raw}>` : `(${raw}`) + 1;
    // Split before decoding: an encoded "#" or "?" belongs to the name.
    const { path, suffix } = splitLinkSuffix(raw);
    yield { raw, start, end: start + raw.length, path: decoded(path), suffix: decoded(suffix) };
  }
}

export function planLinkRewrites(documents: PlanInput[], fromRelative: string, toRelative: string): LinkPlan {
  const fromBase = withoutMarkdownExtension(fromRelative);
  const toBase = withoutMarkdownExtension(toRelative);
  const fromKey = fromBase.toLowerCase();
  const fromStem = baseName(fromBase).toLowerCase();
  const toStem = baseName(toBase);
  const ambiguous = documents.filter((doc) => stemOf(baseName(doc.relative)).toLowerCase() === fromStem).length > 1;
  const documentKeys = new Set(documents.map((doc) => withoutMarkdownExtension(doc.relative).toLowerCase()));
  const fromLower = fromRelative.toLowerCase();
  const plan: LinkPlan = { entries: [], documents: new Map(), truncated: false, wikiCannotName: false };

  for (const doc of documents) {
    const edits: Edit[] = [];
    for (const match of doc.content.matchAll(WIKI_LINK)) {
      const inner = match[1];
      const bar = inner.indexOf('|');
      // In a table cell the bar before the label is written "\|": the backslash is no part of the target.
      const rawTarget = bar < 0 ? inner : inner.slice(0, inner[bar - 1] === '\\' ? bar - 1 : bar);
      const target = rawTarget.trim();
      const hash = target.indexOf('#');
      const key = wikiKey(target);
      // A link names first the note at its path from the linking note's folder, as a click on it does.
      const besideKey = resolveLinkPath(doc.relative, key);
      const names = key !== '' && (besideKey === fromKey || (!documentKeys.has(besideKey) && (key === fromKey || (!ambiguous && key === fromStem))));
      if (!names) continue;
      const start = match.index + match[0].indexOf('[[') + 2 + (rawTarget.length - rawTarget.trimStart().length);
      const byPathFromHere = besideKey === fromKey && key.includes('/');
      const name = byPathFromHere ? relativeLinkPath(folderOf(doc.relative), toBase) : key === fromStem ? toStem : toBase;
      const to = name + (hash < 0 ? '' : target.slice(hash));
      if (/[#|^[\]]/.test(name)) plan.wikiCannotName = true;
      // A link that names the note at its new place as written, but for case, stays as the user wrote it.
      const written = wikiKey(to) === key ? target : keepingShownWords(doc.content, match.index, inner, match[0].startsWith('!'), target, to);
      edits.push({ start, end: start + target.length, kind: 'wiki', from: target, to, written });
    }
    const changed = new Set<number>();
    for (const link of markdownTargets(doc.content)) {
      if (resolveLinkPath(doc.relative, link.path).toLowerCase() !== fromLower) continue;
      const to = encodedLinkPath(relativeLinkPath(folderOf(doc.relative), toRelative)) + link.suffix.replace(/ /g, '%20');
      edits.push({ start: link.start, end: link.end, kind: 'markdown', from: link.raw, to, written: to });
      changed.add(link.start);
    }
    if (doc.relative === fromRelative) {
      for (const link of markdownTargets(doc.content)) {
        if (changed.has(link.start)) continue;
        const target = resolveLinkPath(fromRelative, link.path);
        // A link that names the same file from the new place is already right as written.
        if (target.toLowerCase() === fromLower || resolveLinkPath(toRelative, link.path) === target) continue;
        const to = encodedLinkPath(relativeLinkPath(folderOf(toRelative), target)) + link.suffix.replace(/ /g, '%20');
        if (to !== link.raw) edits.push({ start: link.start, end: link.end, kind: 'markdown', from: link.raw, to, written: to });
      }
    }
    if (edits.length === 0) continue;
    edits.sort((a, b) => a.start - b.start);
    if (plan.entries.length + edits.length > REWRITE_LIMIT) {
      plan.truncated = true;
      break;
    }
    let planned = doc.content;
    for (const edit of [...edits].reverse()) planned = planned.slice(0, edit.start) + edit.written + planned.slice(edit.end);
    for (const edit of edits) {
      const line = doc.content.slice(0, edit.start).split('\n').length;
      plan.entries.push({ documentPath: doc.path, line, kind: edit.kind, from: edit.from, to: edit.to });
    }
    plan.documents.set(doc.path, { handle: doc.handle, original: doc.content, planned });
  }
  return plan;
}

/** The documents of a walked root a plan reads: every registered file of at most 2 MiB. */
export async function readPlanInputs(root: string, files: [string, WebFileHandle][]): Promise<PlanInput[]> {
  const inputs: PlanInput[] = [];
  const read = async (handle: WebFileHandle) => {
    const file = await handle.getFile();
    return file.size > READ_SIZE_LIMIT ? null : file.text();
  };
  await readInOrder(files, read, ([path, handle], content) => {
    if (content !== null) inputs.push({ path, relative: path.slice(root.length + 1), handle, content });
    return true;
  });
  return inputs;
}
