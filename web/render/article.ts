// The article renderer shared by exported HTML, the print view and the
// presentation: markdown-it with anchors, task lists, footnotes, math and
// this program's extensions, plus the "[toc]" table of contents.

import MarkdownItClass from 'markdown-it';
import type { MarkdownIt } from 'markdown-it';
import anchor from 'markdown-it-anchor';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { renderBibliography } from './citation';
import { installMarkdownExtensions } from './extensions';
import { splitFrontMatter } from './front-matter';
import { headingSlug } from './heading-slug';
import { highlightFence, loadHighlightLanguages } from './highlight';
import { installLiteralHtml } from './literal-html';
import { installMath } from './math';
import { withTableOfContents } from './table-of-contents';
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
  installLiteralHtml(md);
  installMarkdownExtensions(md);
  articleMarkdown = md;
  return md;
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
  const tokens = withTableOfContents(parsed, MarkdownItClass.Token);
  const html = md.renderer.render(tokens, md.options, env);
  return options.appendBibliography === false ? html : html + renderBibliography(env);
}
