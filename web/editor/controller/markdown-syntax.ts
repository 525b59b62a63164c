// The Markdown reader of the visual editor's parse, as the parse worker runs
// it, and a description of the syntax a reader knows, by which the editor
// checks that the worker reads its Markdown as it does itself.
import type { Root } from 'mdast';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { parsedPieces } from './markdown-sections';

/** The syntax extensions the editor's parse uses: tables, task lists, strikethrough, footnotes, autolinks and math. */
export const markdownReader = () => unified().use(remarkParse).use(remarkGfm).use(remarkMath).freeze();

/** One piece of a body and its syntax tree, before the editor's tree transforms. */
export interface ReadPiece {
  text: string;
  tree: Root;
}

/** The syntax trees of `body` cut into the pieces the editor parses it in. */
export function readPieces(read: (text: string) => Root, body: string): ReadPiece[] {
  const pieces: ReadPiece[] = [];
  const parse = (text: string) => {
    const tree = read(text);
    return { tree, starts: tree.children.map((child) => child.position?.start.offset ?? null), lastEnd: tree.children.at(-1)?.position?.end.offset ?? null };
  };
  for (const { from, to, parsed } of parsedPieces(body, parse)) pieces.push({ text: body.slice(from, to), tree: parsed.tree });
  return pieces;
}

const DESCRIBED_DEPTH = 6;

/** The names and shape of syntax constructs and tree handlers, functions only as present (their names differ between bundles). */
function describe(value: unknown, depth: number): unknown {
  if (typeof value === 'function') return 'function';
  if (value === null || typeof value !== 'object' || depth === 0) return typeof value === 'object' ? typeof value : value;
  if (Array.isArray(value)) return value.map((item) => describe(item, depth - 1));
  return Object.keys(value)
    .sort()
    .map((key) => [key, describe((value as Record<string, unknown>)[key], depth - 1)]);
}

/** What syntax a frozen reader's parse knows: its syntax extensions and tree builders. */
export function syntaxFingerprint(data: { micromarkExtensions?: unknown; fromMarkdownExtensions?: unknown }): string {
  return JSON.stringify([describe(data.micromarkExtensions ?? [], DESCRIBED_DEPTH), describe(data.fromMarkdownExtensions ?? [], DESCRIBED_DEPTH)]);
}
