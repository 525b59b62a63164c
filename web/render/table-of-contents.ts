// The "[toc]" table of contents: a paragraph holding only "[toc]" gives way
// to a list of the document's headings, linked to their ids. Run it once the
// headings have their ids.
import type { Token } from 'markdown-it';
import { escapeHtml } from './escape';
import { headingText } from './markdown-blocks';

function tableOfContents(tokens: Token[]): string {
  const headings = tokens.flatMap((token, index) =>
    token.type === 'heading_open'
      ? [{ level: Number(token.tag.slice(1)), text: headingText(tokens[index + 1]), id: String(token.attrGet('id') ?? '') }]
      : [],
  );
  if (!headings.length) return '';
  const top = Math.min(...headings.map((heading) => heading.level));
  const items = headings.map(
    (heading) =>
      `<li style="margin-left: ${heading.level - top}em"><a href="#${escapeHtml(heading.id)}">${escapeHtml(heading.text)}</a></li>`,
  );
  return `<nav class="toc" aria-label="Table of contents">\n<ul>\n${items.join('\n')}\n</ul>\n</nav>\n`;
}

const isTocParagraph = (tokens: Token[], index: number) =>
  tokens[index].type === 'paragraph_open' && tokens[index + 1]?.type === 'inline' && tokens[index + 1].content.trim().toLowerCase() === '[toc]';

/**
 * The tokens with each "[toc]" paragraph replaced by an HTML block of the
 * table of contents (empty without headings), which keeps the paragraph's
 * source lines.
 */
export function withTableOfContents(tokens: Token[], TokenClass: typeof Token): Token[] {
  if (!tokens.some((_, index) => isTocParagraph(tokens, index))) return tokens;
  const toc = tableOfContents(tokens);
  const result: Token[] = [];
  for (let index = 0; index < tokens.length; index += 1) {
    if (isTocParagraph(tokens, index)) {
      const block = new TokenClass('html_block', '', 0);
      block.content = toc;
      block.map = tokens[index].map;
      block.block = true;
      result.push(block);
      index += 2;
    } else {
      result.push(tokens[index]);
    }
  }
  return result;
}
