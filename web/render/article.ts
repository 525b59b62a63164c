// The article renderer shared by exported HTML, the print view and the
// presentation: markdown-it with anchors, task lists, footnotes, math and
// this program's extensions, plus the "[toc]" table of contents.

import MarkdownItClass from 'markdown-it';
import type { MarkdownIt, Token } from 'markdown-it';
import anchor from 'markdown-it-anchor';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { renderBibliography } from './citation';
import { escapeHtml } from './escape';
import { installMarkdownExtensions } from './extensions';
import { splitFrontMatter } from './front-matter';
import { headingSlug } from './heading-slug';
import { highlightFence, loadHighlightLanguages } from './highlight';
import { headingText } from './markdown-blocks';
import { installMath } from './math';
import { createMarkdownRenderEnv, type MarkdownRenderEnvOptions } from './render-env';

/** The render environment's options and whether to append the bibliography. */
export interface ArticleOptions extends MarkdownRenderEnvOptions {
  /** Appends the bibliography section after the article; on by default. */
  appendBibliography?: boolean;
}

let articleMarkdown: MarkdownIt | null = null;

function articleRenderer(): MarkdownIt {
  if (articleMarkdown) return articleMarkdown;
  const md = new MarkdownItClass({ html: false, linkify: true, typographer: true, highlight: highlightFence });
  md.use(anchor, { slugify: headingSlug });
  md.use(taskLists, { label: true });
  md.use(footnote);
  installMath(md);
  installMarkdownExtensions(md);
  articleMarkdown = md;
  return md;
}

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

function replaceTocParagraphs(tokens: Token[], toc: string, TokenClass: typeof Token): Token[] {
  const result: Token[] = [];
  for (let index = 0; index < tokens.length; index += 1) {
    const inline = tokens[index + 1];
    if (tokens[index].type === 'paragraph_open' && inline?.type === 'inline' && inline.content.trim().toLowerCase() === '[toc]') {
      const block = new TokenClass('html_block', '', 0);
      block.content = toc;
      result.push(block);
      index += 2;
    } else {
      result.push(tokens[index]);
    }
  }
  return result;
}

// An opening fence and its info string (a loose match: a language loaded
// for a line that only looks like a fence costs a download, nothing more).
const FENCE_INFO = /(?:`{3,}|~{3,})([^\n]*)/g;

/**
 * Loads the highlighting of the languages that the fences of `markdown`
 * name. Call it before rendering the document: a fence whose language is not
 * loaded renders as plain code.
 */
export function loadFenceLanguages(markdown: string): Promise<void> {
  const { unescapeAll } = articleRenderer().utils;
  return loadHighlightLanguages([...markdown.matchAll(FENCE_INFO)].map((match) => unescapeAll(match[1]).trim().split(/\s+/)[0]));
}

/** The document (front matter left out) as article HTML; rendering errors reach the caller. */
export function renderArticle(markdown: string, options: ArticleOptions = {}): string {
  const md = articleRenderer();
  const env = createMarkdownRenderEnv(options);
  const parsed = md.parse(splitFrontMatter(markdown).body, env);
  const tokens = replaceTocParagraphs(parsed, tableOfContents(parsed), MarkdownItClass.Token);
  const html = md.renderer.render(tokens, md.options, env);
  return options.appendBibliography === false ? html : html + renderBibliography(env);
}
