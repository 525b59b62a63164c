// Small Markdown readers that several panels share: block tokens,
// headings with their offsets, and a document's local image references.

import MarkdownItClass from 'markdown-it';
import type { Env, Token } from 'markdown-it';
import { splitFrontMatter } from './front-matter';

const blockParser = new MarkdownItClass({ html: false });
const imageParser = new MarkdownItClass({ html: false, linkify: false });
// The same reader without the inline pass: its link and emphasis parsing
// grows with the square of the open brackets in a paragraph, and a scan of
// the blocks alone (code, headings) of a long note has no use for it.
const structureParser = new MarkdownItClass({ html: false }).disable(['inline', 'text_join']);

export function parseMarkdownBlocks(text: string, env: Env = {}): Token[] {
  return blockParser.parse(text, env);
}

/** The block tokens of `text`, its inline tokens with their `content` only (no `children`). */
export function parseBlockStructure(text: string): Token[] {
  return structureParser.parse(text, {});
}

/** A heading: level 1–6, its plain text and the offset of its first line in the whole text. */
export interface MarkdownHeading {
  level: number;
  text: string;
  position: number;
}

/** The plain text of a heading's inline token: text, inline code and image texts, breaks as blanks. */
export function headingText(inline: Token | undefined): string {
  return (inline?.children ?? [])
    .map((child) => {
      if (child.type === 'text' || child.type === 'code_inline') return child.content;
      if (child.type === 'image') return headingText(child);
      if (child.type === 'softbreak' || child.type === 'hardbreak') return ' ';
      return '';
    })
    .join('');
}

export function scanMarkdownHeadings(text: string): MarkdownHeading[] {
  const { frontMatter, body } = splitFrontMatter(text);
  const lineStarts = [0];
  for (const line of body.split('\n')) lineStarts.push(lineStarts[lineStarts.length - 1] + line.length + 1);
  const tokens = parseBlockStructure(body);
  return tokens.flatMap((token, index) =>
    token.type === 'heading_open'
      ? [{
          level: Number(token.tag.slice(1)),
          text: headingText(blockParser.parseInline(tokens[index + 1]?.content ?? '', {})[0]),
          position: frontMatter.length + lineStarts[token.map?.[0] ?? 0],
        }]
      : [],
  );
}

export interface LocalImageReference {
  /** The image address as the document's HTML carries it. */
  reference: string;
  /** The workspace-relative path it names, "/"-separated. */
  path: string;
}

function normalizeImagePath(src: string): string | null {
  let path: string;
  try {
    path = decodeURIComponent(src.split(/[?#]/, 1)[0]);
  } catch {
    // A malformed escape names no file.
    return null;
  }
  if (!path || path.includes('\0')) return null;
  path = path.replace(/\\/g, '/').replace(/^(?:\.\/)+/, '');
  if (path.startsWith('/') || /^[a-z][a-z0-9+.-]*:/i.test(path)) return null;
  const segments = path.split('/').filter((segment) => segment !== '' && segment !== '.');
  if (!segments.length || segments.includes('..')) return null;
  return segments.join('/');
}

function collectImages(tokens: Token[], into: string[]): void {
  for (const token of tokens) {
    if (token.type === 'image') into.push(String(token.attrGet('src') ?? ''));
    if (token.children) collectImages(token.children, into);
  }
}

/** The local images of a document in order, each path once; absolute, external and climbing paths are left out. */
export function extractLocalImageReferences(markdown: string): LocalImageReference[] {
  const sources: string[] = [];
  collectImages(imageParser.parse(markdown, {}), sources);
  const seen = new Set<string>();
  const references: LocalImageReference[] = [];
  for (const reference of sources) {
    const path = normalizeImagePath(reference);
    if (path === null || seen.has(path)) continue;
    seen.add(path);
    references.push({ reference, path });
  }
  return references;
}
