// Wiki links: [[target]], [[target|label]], [[path#heading|label]], and
// embeds: ![[picture.png|width]], ![[target]].

import type { MarkdownIt, RendererRule, StateInline, Token } from 'markdown-it';
import { escapeHtml } from './escape';
import { headingSlug } from './heading-slug';
import { isLocalImageSource } from './image-source';
import { EMBED_CLASS } from './missing-embed';
import { extensionState, type WikiLink } from './render-env';
import { sameNoteHeadingAddress } from './single-file-links';

/**
 * The two sides of a wiki link's inner text, untrimmed: the first "|" parts
 * target from label, and so does "\|", the form an aliased link takes inside
 * a table cell (where a bare "|" would end the cell). Null label without a bar.
 */
export function splitWikiLink(inner: string): { target: string; label: string | null } {
  const bar = inner.indexOf('|');
  if (bar < 0) return { target: inner, label: null };
  const target = inner.slice(0, bar);
  return { target: target.endsWith('\\') ? target.slice(0, -1) : target, label: inner.slice(bar + 1) };
}

/** Reads the inner text of a wiki link; null when its target is empty or holds brackets or line breaks. */
export function parseWikiLink(inner: string): WikiLink | null {
  const parts = splitWikiLink(inner);
  const target = parts.target.trim();
  if (!target || /[[\]\r\n]/.test(target)) return null;
  const hash = target.indexOf('#');
  const path = hash < 0 ? target : target.slice(0, hash);
  const fragment = hash < 0 ? '' : target.slice(hash + 1);
  const label = (parts.label ?? '').trim() || path || fragment || target;
  return { target, path, fragment, label };
}

/**
 * Whether an entry of the link plan of a rename or move to `destination` (the path below the folder the
 * plan covers) gives a wiki link a name it cannot carry. The link takes the new name, or the new path when
 * it named the note by path; a "#", "|", "^", "[" or "]" there would end the name early (as a heading, a
 * label, a block or the link's end), so the link would name another note. Markdown links are
 * percent-encoded and carry any name.
 */
export function wikiRewriteBreaks(entry: { kind?: unknown; from?: unknown }, destination: string): boolean {
  if (entry.kind !== 'wiki' || typeof entry.from !== 'string') return false;
  const byPath = /[\\/]/.test(entry.from.split(/[?#]/)[0]!);
  const path = destination.replace(/\.(md|markdown|mdown|mkd)$/i, '');
  return /[#|^[\]]/.test(byPath ? path : path.slice(path.lastIndexOf('/') + 1));
}

function extensionKind(segment: string): 'markdown' | 'other' | 'none' {
  if (/\.md$/i.test(segment)) return 'markdown';
  return /\.[A-Za-z0-9]{1,8}$/.test(segment) ? 'other' : 'none';
}

/** The default address of a wiki link: "Notes/Plan#Next Steps" gives "Notes/Plan.html#next-steps". */
export function wikiTargetToHtmlHref(linkOrText: WikiLink | string): string {
  const link = typeof linkOrText === 'string'
    ? parseWikiLink(linkOrText) ?? { target: linkOrText, path: linkOrText, fragment: '', label: linkOrText }
    : linkOrText;
  const suffix = link.fragment.trim() ? `#${encodeURIComponent(headingSlug(link.fragment))}` : '';
  if (!link.path) return suffix || '#';
  let path = link.path.replace(/\\/g, '/');
  const last = path.slice(path.lastIndexOf('/') + 1);
  const kind = extensionKind(last);
  if (kind === 'markdown') path = `${path.slice(0, -3)}.html`;
  else if (kind === 'none') path = `${path}.html`;
  return path.split('/').map(encodeURIComponent).join('/') + suffix;
}

function decodeForSchemeCheck(address: string): string {
  const references = address.replace(/&#(x[0-9a-f]+|\d+);?/gi, (match, code: string) => {
    const point = code[0].toLowerCase() === 'x' ? parseInt(code.slice(1), 16) : parseInt(code, 10);
    return point <= 0x10ffff ? String.fromCodePoint(point) : match;
  });
  let decoded = references;
  try {
    decoded = decodeURIComponent(references);
  } catch {
    // A malformed escape stays as written; the scheme test still sees it.
  }
  // Browsers ignore control characters and blanks inside a scheme.
  return decoded.replace(/[\u0000-\u0020\u007f]/g, '');
}

/** True when the address has no scheme, or an http or https one. */
export function isWebOrRelativeAddress(address: string): boolean {
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(decodeForSchemeCheck(address));
  return !scheme || /^https?$/i.test(scheme[1]);
}

/** The wiki link opened by `opener` at the state's position, on one line: its inner text, parse and end. */
function readWikiLink(state: StateInline, opener: string): { inner: string; link: WikiLink; end: number } | null {
  const start = state.pos;
  if (!state.src.startsWith(opener, start)) return null;
  const close = state.src.indexOf(']]', start + opener.length);
  if (close < 0) return null;
  const inner = state.src.slice(start + opener.length, close);
  if (/[\r\n]/.test(inner)) return null;
  const link = parseWikiLink(inner);
  return link ? { inner, link, end: close + 2 } : null;
}

export function wikiLinkRule(state: StateInline, silent: boolean): boolean {
  const found = readWikiLink(state, '[[');
  if (!found) return false;
  if (!silent) pushLink(state, found.link, state.src.slice(state.pos, found.end));
  state.pos = found.end;
  return true;
}

// The pictures a wiki embed shows in place; any other embed is a link.
const PICTURE_EXTENSION = /\.(png|jpe?g|gif|webp|svg|avif|bmp)$/i;

/** Whether an embed of `path` (its target without the "#" part) shows a local picture rather than a link. */
export function embedsPicture(path: string): boolean {
  const source = path.trim().replace(/\\/g, '/');
  return PICTURE_EXTENSION.test(source) && isLocalImageSource(source);
}

/** A wiki link's token; its content is the link as written, brackets included. */
function pushLink(state: StateInline, link: WikiLink, written: string): void {
  const token = state.push('brindlemar_wikilink', '', 0);
  token.meta = link;
  token.content = written;
}

/** The width an embed's label gives ("200" in `![[photo.png|200]]`); null when the label is words or empty. */
export function embedWidth(label: string): string | null {
  return /^\d{1,5}$/.test(label) ? label : null;
}

function pushEmbed(state: StateInline, link: WikiLink, label: string, written: string): void {
  const source = link.path.trim().replace(/\\/g, '/');
  const address = state.md.normalizeLink(source);
  const width = embedWidth(label);
  if (!embedsPicture(source) || !state.md.validateLink(address)) {
    pushLink(state, { ...link, label: (!width && label) || link.target }, written);
    return;
  }
  // A markdown-it picture: every renderer shows it (and reads its file)
  // as it does one written ![…](…).
  const alt = width || !label ? (source.split('/').pop() ?? source) : label;
  const picture = state.push('image', 'img', 0);
  picture.attrs = [['src', address], ['alt', ''], ['class', EMBED_CLASS]];
  if (width) picture.attrs.push(['width', width]);
  const text = new state.Token('text', '', 0);
  text.content = alt;
  picture.children = [text];
  picture.content = alt;
}

/** `![[picture.png|200]]` shows the picture (200 pixels wide); `![[Note]]` links to the note, labelled with its words when it has some, else with its target. */
export function wikiEmbedRule(state: StateInline, silent: boolean): boolean {
  const found = readWikiLink(state, '![[');
  if (!found) return false;
  if (!silent) pushEmbed(state, found.link, (splitWikiLink(found.inner).label ?? '').trim(), state.src.slice(state.pos, found.end));
  state.pos = found.end;
  return true;
}

function resolveAddress(link: WikiLink, env: unknown): string {
  const resolver = extensionState(env).wikiLinkResolver;
  if (!resolver) return wikiTargetToHtmlHref(link);
  try {
    const answer = resolver({ ...link });
    return typeof answer === 'string' ? answer : '';
  } catch (error) {
    console.error(`Resolving the wiki link [[${link.target}]] failed:`, error);
    return '';
  }
}

export function wikiLinkRenderer(md: MarkdownIt): RendererRule {
  return (tokens: Token[], index: number, _options, env) => {
    const link = tokens[index].meta as WikiLink;
    const singleFile = extensionState(env).singleFile;
    const address = (singleFile ? (sameNoteHeadingAddress(link, singleFile.documentPath) ?? '') : resolveAddress(link, env)).trim();
    if (singleFile && !address) return escapeHtml(link.label);
    const normalized = address ? md.normalizeLink(address) : '';
    const target = escapeHtml(link.target);
    const label = escapeHtml(link.label);
    if (!normalized || !isWebOrRelativeAddress(address) || !md.validateLink(normalized)) {
      return `<span class="wikilink wikilink-unresolved" data-wikilink-target="${target}">${label}</span>`;
    }
    return `<a class="wikilink" href="${escapeHtml(normalized)}" data-wikilink-target="${target}">${label}</a>`;
  };
}
