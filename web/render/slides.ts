// Cutting a document into slides: a top-level heading of level 1 or 2
// starts a slide, a top-level thematic break starts one and is dropped.

import { splitFrontMatter } from './front-matter';
import { parseMarkdownBlocks } from './markdown-blocks';

export function splitSlides(markdown: string): string[] {
  const body = splitFrontMatter(markdown).body;
  const lines = body.split(/(?<=\n)/);
  const breaks: { line: number; dropped: number }[] = [];
  for (const token of parseMarkdownBlocks(body)) {
    if (token.level !== 0 || !token.map) continue;
    if (token.type === 'heading_open' && (token.tag === 'h1' || token.tag === 'h2')) {
      breaks.push({ line: token.map[0], dropped: 0 });
    } else if (token.type === 'hr') {
      breaks.push({ line: token.map[0], dropped: token.map[1] - token.map[0] });
    }
  }
  const chunks: string[] = [];
  let cursor = 0;
  for (const { line, dropped } of breaks) {
    chunks.push(lines.slice(cursor, line).join(''));
    cursor = line + dropped;
  }
  chunks.push(lines.slice(cursor).join(''));
  const slides = chunks.filter((chunk) => chunk.trim() !== '');
  return slides.length ? slides : [''];
}
