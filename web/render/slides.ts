// Cutting a document into slides: a top-level heading of level 1 or 2
// starts a slide, a top-level thematic break starts one and is dropped.
// Footnote definitions leave the slide they were written on and follow each
// slide that cites them, so that a note shows where it is referred to.

import MarkdownItClass from 'markdown-it';
import type { Token } from 'markdown-it';
import footnote from 'markdown-it-footnote';
import { splitFrontMatter } from './front-matter';

const slideParser = new MarkdownItClass({ html: false }).use(footnote);
// Definitions stay where they were written, with their lines, instead of
// moving to the end of the token list.
slideParser.disable('footnote_tail');

interface Definition {
  label: string;
  from: number;
  to: number;
}

interface Reference {
  label: string;
  line: number;
}

/** The top-level footnote definitions with their lines, and every reference outside them with its line. */
function footnotesOf(tokens: Token[]): { definitions: Definition[]; references: Reference[] } {
  const definitions: Definition[] = [];
  const references: Reference[] = [];
  let open: Definition | null = null;
  let depth = 0;
  for (const token of tokens) {
    if (token.type === 'footnote_reference_open') {
      depth += 1;
      if (depth === 1) open = { label: String(token.meta?.label ?? ''), from: Infinity, to: -Infinity };
      continue;
    }
    if (token.type === 'footnote_reference_close') {
      depth -= 1;
      if (depth === 0 && open && open.from < open.to) definitions.push(open);
      if (depth === 0) open = null;
      continue;
    }
    if (open && token.map) {
      open.from = Math.min(open.from, token.map[0]);
      open.to = Math.max(open.to, token.map[1]);
    }
    if (depth === 0 && token.type === 'inline' && token.map) {
      for (const child of token.children ?? []) {
        if (child.type === 'footnote_ref') references.push({ label: String(child.meta?.label ?? ''), line: token.map[0] });
      }
    }
  }
  return { definitions, references };
}

export function splitSlides(markdown: string): string[] {
  const body = splitFrontMatter(markdown).body;
  const lines = body.split(/(?<=\n)/);
  const tokens = slideParser.parse(body, {});
  const breaks: { line: number; dropped: number }[] = [];
  for (const token of tokens) {
    if (token.level !== 0 || !token.map) continue;
    if (token.type === 'heading_open' && (token.tag === 'h1' || token.tag === 'h2')) {
      breaks.push({ line: token.map[0], dropped: 0 });
    } else if (token.type === 'hr') {
      breaks.push({ line: token.map[0], dropped: token.map[1] - token.map[0] });
    }
  }
  const { definitions, references } = footnotesOf(tokens);
  const inDefinition = (line: number) => definitions.some(({ from, to }) => line >= from && line < to);
  const textOf = ({ from, to }: Definition) => lines.slice(from, to).join('');

  const slideOf = (start: number, end: number): string => {
    const own = lines.filter((_line, at) => at >= start && at < end && !inDefinition(at)).join('');
    const cited = [...new Set(references.filter(({ line }) => line >= start && line < end).map(({ label }) => label))]
      .map((label) => definitions.find((definition) => definition.label === label))
      .filter((definition): definition is Definition => definition !== undefined);
    if (!cited.length || own.trim() === '') return own;
    return `${own.replace(/\n*$/, '\n')}\n${cited.map(textOf).join('\n')}`;
  };

  const chunks: string[] = [];
  let cursor = 0;
  for (const { line, dropped } of breaks) {
    chunks.push(slideOf(cursor, line));
    cursor = line + dropped;
  }
  chunks.push(slideOf(cursor, lines.length));
  const slides = chunks.filter((chunk) => chunk.trim() !== '');
  return slides.length ? slides : [''];
}
