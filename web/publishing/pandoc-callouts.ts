// Pandoc reads a callout ("> [!note] Title") as a quote whose first line is
// the marker. The export hands it a titled quote instead: the title in bold
// as the quote's first paragraph, the callout's text below it, so Word,
// OpenDocument and EPUB files show what the reader shows.
import type { Nodes } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { splitFrontMatter } from '../render/front-matter';
import { parseCalloutMarker } from '../render/callout';

interface Replacement {
  start: number;
  end: number;
  text: string;
}

function collect(node: Nodes, body: string, replacements: Replacement[]): void {
  if (node.type === 'blockquote') {
    const first = node.children[0];
    const start = first?.type === 'paragraph' ? first.position?.start.offset : undefined;
    if (start !== undefined) {
      const lineEnd = body.indexOf('\n', start);
      const end = lineEnd < 0 ? body.length : lineEnd;
      const marker = parseCalloutMarker(body.slice(start, end).replace(/\r$/, ''));
      if (marker) {
        // The quote marks in front of the marker, repeated on an empty line
        // so that the title is a paragraph of its own.
        const prefix = body.slice(body.lastIndexOf('\n', start - 1) + 1, start);
        const more = end < body.length && first.position!.end.offset! > end;
        const title = `**${marker.title}**`;
        replacements.push({ start, end: body[end - 1] === '\r' ? end - 1 : end, text: more ? `${title}\n${prefix.trimEnd()}` : title });
      }
    }
  }
  if ('children' in node) for (const child of node.children) collect(child, body, replacements);
}

/** The Markdown with each callout written as a quote that opens with its title in bold; everything else as it was. */
export function pandocCallouts(markdown: string): string {
  if (!markdown.includes('[!')) return markdown;
  const { frontMatter, body } = splitFrontMatter(markdown);
  const replacements: Replacement[] = [];
  collect(fromMarkdown(body), body, replacements);
  let text = body;
  for (const { start, end, text: replacement } of replacements.sort((a, b) => b.start - a.start)) {
    text = text.slice(0, start) + replacement + text.slice(end);
  }
  return frontMatter + text;
}
