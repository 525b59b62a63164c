// Wiki links and embeds in the Markdown handed to Pandoc, whose readers know
// no "[[…]]": an embedded picture becomes a Markdown picture (its width as an
// attribute where the reader takes attributes). Pandoc writes one file, which
// no other note travels with: a link to a heading of the document itself
// becomes a Markdown link to it, any other link its label (an embed, its
// target) as text. Code and raw HTML are left as written.
import type { Nodes, Parents } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { toMarkdown } from 'mdast-util-to-markdown';
import { splitFrontMatter } from '../render/front-matter';
import { isLocalImageSource } from '../render/image-source';
import type { WikiLink } from '../render/render-env';
import { sameNoteHeadingAddress } from '../render/single-file-links';
import { embedWidth, parseWikiLink, splitWikiLink } from '../render/wiki-link';

export interface WikiEmbedOptions {
  /** The reader takes `{width=…}` after a picture (Pandoc's own Markdown does; GitHub's does not). */
  attributes: boolean;
  /** The document's path, by which a link names a heading of the document itself; null when untitled. */
  documentPath?: string | null;
}

const WIKI_LINK = /(!?)\[\[([^\]\r\n]+)\]\]/g;
const PICTURE_EXTENSION = /\.(png|jpe?g|gif|webp|svg|avif|bmp)$/i;

interface Range {
  start: number;
  end: number;
}

function literalRanges(body: string): Range[] {
  const ranges: Range[] = [];
  const visit = (node: Nodes) => {
    if ((node.type === 'code' || node.type === 'inlineCode' || node.type === 'html') && node.position) {
      ranges.push({ start: node.position.start.offset!, end: node.position.end.offset! });
    }
    if ('children' in node) for (const child of (node as Parents).children) visit(child);
  };
  visit(fromMarkdown(body));
  return ranges;
}

function embedAsMarkdown(inner: string, options: WikiEmbedOptions): string | null {
  const link = parseWikiLink(inner);
  if (!link) return null;
  const source = link.path.trim().replace(/\\/g, '/');
  const label = (splitWikiLink(inner).label ?? '').trim();
  const width = embedWidth(label);
  if (PICTURE_EXTENSION.test(source) && isLocalImageSource(source)) {
    const alt = width || !label ? (source.split('/').pop() ?? source) : label;
    const picture = toMarkdown({ type: 'image', url: source, alt }).trimEnd();
    return width && options.attributes ? `${picture}{width=${width}px}` : picture;
  }
  return linkTo(link, (!width && label) || link.target, options);
}

function linkTo(link: WikiLink, label: string, options: WikiEmbedOptions): string {
  const heading = sameNoteHeadingAddress(link, options.documentPath);
  const text = { type: 'text' as const, value: label };
  return toMarkdown(heading ? { type: 'link', url: heading, children: [text] } : { type: 'paragraph', children: [text] }).trimEnd();
}

/** The Markdown with each wiki link and embed outside code written as a link or a picture; the rest byte for byte. */
export function pandocWikiLinks(markdown: string, options: WikiEmbedOptions): string {
  const { frontMatter, body } = splitFrontMatter(markdown);
  if (!body.includes('[[')) return markdown;
  const literal = literalRanges(body);
  const text = body.replace(WIKI_LINK, (whole, bang: string, inner: string, offset: number) => {
    if (literal.some((range) => offset < range.end && offset + whole.length > range.start)) return whole;
    if (bang) return embedAsMarkdown(inner, options) ?? whole;
    const link = parseWikiLink(inner);
    return link ? linkTo(link, link.label, options) : whole;
  });
  return frontMatter + text;
}
