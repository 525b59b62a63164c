// The light reader's Markdown renderer: the visual editor's look without its
// libraries. Raw HTML stays off; every link gets rel="noreferrer".
import MarkdownItClass from 'markdown-it';
import type { MarkdownIt } from 'markdown-it';
import anchor from 'markdown-it-anchor';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { createMarkdownRenderEnv, installMarkdownExtensions, splitFrontMatter } from '../../render';
import { headingSlug } from '../../render/heading-slug';

let renderer: MarkdownIt | null = null;

function readerRenderer(): MarkdownIt {
  if (renderer) return renderer;
  const md = new MarkdownItClass({ html: false, linkify: true, typographer: true });
  md.use(anchor, { slugify: headingSlug });
  md.use(taskLists, { label: true });
  md.use(footnote);
  installMarkdownExtensions(md);
  const openLink = md.renderer.rules.link_open ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  md.renderer.rules.link_open = (tokens, index, options, env, self) => {
    if (tokens[index].attrGet('rel') === null) tokens[index].attrSet('rel', 'noreferrer');
    return openLink(tokens, index, options, env, self);
  };
  // Tables come wrapped for the wide-content regions, so the first rescan
  // of a long document moves no elements.
  const openTable = md.renderer.rules.table_open ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  const closeTable = md.renderer.rules.table_close ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  md.renderer.rules.table_open = (...args) => `<div class="brin-table-scroll">${openTable(...args)}`;
  md.renderer.rules.table_close = (...args) => `${closeTable(...args)}</div>`;
  renderer = md;
  return md;
}

/** The body of `text` (front matter left out) as the reader's HTML. */
export function renderReaderHtml(text: string): string {
  return readerRenderer().render(splitFrontMatter(text).body, createMarkdownRenderEnv());
}
