// The light reader's Markdown renderer: the visual editor's look without its
// libraries. Raw HTML stays off; every link gets rel="noreferrer". The text
// is shown as written, without typographic replacements, as the editor
// shows it, so a press finds the same character in both.
import MarkdownItClass from 'markdown-it';
import type { MarkdownIt, Token } from 'markdown-it';
import anchor from 'markdown-it-anchor';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import { escapeHtml } from '../../render/escape';
import { installMarkdownExtensions } from '../../render/extensions';
import { splitFrontMatter } from '../../render/front-matter';
import { headingSlug } from '../../render/heading-slug';
import { pendingImageSource } from '../../render/image-source';
import { createMarkdownRenderEnv } from '../../render/render-env';
import { withTableOfContents } from '../../render/table-of-contents';
import { wikiAppAddress } from '../../render/wiki-app-address';

/** Adds the math rules to a renderer; loaded only for documents that may hold math. */
export type MathRules = (md: MarkdownIt) => void;

const renderers = new Map<MathRules | null, MarkdownIt>();

function readerRenderer(math: MathRules | null): MarkdownIt {
  const made = renderers.get(math);
  if (made) return made;
  const md = new MarkdownItClass({ html: false, linkify: true });
  md.use(anchor, { slugify: headingSlug });
  md.use(taskLists, { label: true });
  md.use(footnote);
  if (math) installReaderMath(md, math);
  installMarkdownExtensions(md);
  const openLink = md.renderer.rules.link_open ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  md.renderer.rules.link_open = (tokens, index, options, env, self) => {
    if (tokens[index].attrGet('rel') === null) tokens[index].attrSet('rel', 'noreferrer');
    return openLink(tokens, index, options, env, self);
  };
  // A wiki link carries its text as written, which is what the visual editor
  // shows, so a press on the text after it finds the same place there.
  const wikiLink = md.renderer.rules.brindlemar_wikilink!;
  md.renderer.rules.brindlemar_wikilink = (tokens, index, options, env, self) =>
    wikiLink(tokens, index, options, env, self).replace(/^<(a|span) /, `<$1 ${WRITTEN_ATTRIBUTE}="${escapeHtml(tokens[index].content)}" `);
  // A callout's box is written whole, without the token's attributes.
  const calloutOpen = md.renderer.rules.brindlemar_callout_open!;
  md.renderer.rules.brindlemar_callout_open = (tokens, index, options, env, self) => {
    const line = tokens[index].attrGet(SOURCE_LINE_ATTRIBUTE);
    const html = calloutOpen(tokens, index, options, env, self);
    return line === null ? html : html.replace(/^<(aside|details) /, `<$1 ${SOURCE_LINE_ATTRIBUTE}="${line}" `);
  };
  // So does a callout's title, its marker line; when more lines follow the
  // marker, the editor holds them all in one paragraph. The editor shows the
  // line as written: so does the reader until the reading view locks it
  // (editor.css), which shows the title alone, the type's name when the line has none.
  const calloutTitle = md.renderer.rules.brindlemar_callout_title!;
  md.renderer.rules.brindlemar_callout_title = (tokens, index, options, env, self) => {
    const next = tokens[index + 1];
    const continued = next?.type === 'paragraph_open' && !!next.map && next.map[0] === tokens[index - 1]?.map?.[0];
    const written = tokens[index].content;
    const marks = `${WRITTEN_ATTRIBUTE}="${escapeHtml(written)}"${continued ? ` ${CONTINUED_ATTRIBUTE}` : ''}`;
    const html = calloutTitle(tokens, index, options, env, self);
    const { title } = tokens[index].meta as { title: string };
    const shown = escapeHtml(title);
    const drawn = written.endsWith(title)
      ? `<span class="${CALLOUT_MARKER_CLASS}">${escapeHtml(written.slice(0, written.length - title.length))}</span>${shown}`
      : `<span class="${CALLOUT_MARKER_CLASS}">${escapeHtml(written)}</span><span class="${CALLOUT_NAME_CLASS}">${shown}</span>`;
    return html.replace(/^<p class="callout-title">.*<\/p>/s, `<p ${marks} class="callout-title">${drawn}</p>`);
  };
  // Tables come wrapped for the wide-content regions, so the first rescan
  // of a long document moves no elements.
  const openTable = md.renderer.rules.table_open ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  const closeTable = md.renderer.rules.table_close ?? ((tokens, index, options, _env, self) => self.renderToken(tokens, index, options));
  md.renderer.rules.table_open = (...args) => `<div class="brin-table-scroll">${openTable(...args)}`;
  md.renderer.rules.table_close = (...args) => `${closeTable(...args)}</div>`;
  // A local picture is shown once the program has read its file, never
  // requested from the page's server.
  const image = md.renderer.rules.image!;
  md.renderer.rules.image = (tokens, index, options, env, self) => {
    const source = tokens[index].attrGet('src');
    if (source !== null) tokens[index].attrSet('src', pendingImageSource(String(source)));
    return image(tokens, index, options, env, self);
  };
  // A paragraph holding only a picture written ![…](…) is a picture block in
  // the visual editor: it is marked so that the reader draws it alike.
  md.core.ruler.push('brin_picture_blocks', (state) => {
    state.tokens.forEach((token, index) => {
      const children = state.tokens[index + 1]?.children;
      if (token.type === 'paragraph_open' && children?.length === 1 && children[0].type === 'image' && !children[0].attrGet('class')) token.attrJoin('class', PICTURE_BLOCK_CLASS);
    });
  });
  // A paragraph holding only "[toc]" shows the table of contents, as the
  // exports do; it is the only HTML block, raw HTML being off.
  md.core.ruler.push('brin_toc', (state) => {
    state.tokens = withTableOfContents(state.tokens, state.Token);
  });
  const htmlBlock = md.renderer.rules.html_block!;
  md.renderer.rules.html_block = (tokens, index, options, env, self) => {
    const line = tokens[index].attrGet(SOURCE_LINE_ATTRIBUTE);
    const html = htmlBlock(tokens, index, options, env, self);
    return line === null ? html : html.replace(/^<([a-z]+) /, `<$1 ${SOURCE_LINE_ATTRIBUTE}="${line}" `);
  };
  md.core.ruler.push('brin_source_lines', markSourceLines);
  // A footnote in the list at the end is marked with its definition's line,
  // where the editor holds its text, so that a press on it puts the caret there.
  const footnoteOpen = md.renderer.rules.footnote_open!;
  md.renderer.rules.footnote_open = (tokens, index, options, env, self) => {
    const html = footnoteOpen(tokens, index, options, env, self);
    const line = tokens[index].attrGet(SOURCE_LINE_ATTRIBUTE);
    return line === null ? html : html.replace(/^<li /, `<li ${SOURCE_LINE_ATTRIBUTE}="${line}" `);
  };
  // Diagram placeholders are written whole, without the token's attributes.
  const fence = md.renderer.rules.fence!;
  md.renderer.rules.fence = (tokens, index, options, env, self) => {
    const html = fence(tokens, index, options, env, self);
    const line = tokens[index].attrGet(SOURCE_LINE_ATTRIBUTE);
    return line !== null && html.startsWith('<figure ') && !html.includes(SOURCE_LINE_ATTRIBUTE) ? `<figure ${SOURCE_LINE_ATTRIBUTE}="${line}" ${html.slice(8)}` : html;
  };
  renderers.set(math, md);
  return md;
}

/**
 * The math rules, drawn as the visual editor draws formulas: an inline one
 * in the editor's inline formula element, a display one marked with its
 * source line like any other block.
 */
function installReaderMath(md: MarkdownIt, math: MathRules): void {
  math(md);
  const inline = md.renderer.rules.math_inline!;
  md.renderer.rules.math_inline = (...args) => `<span data-type="math_inline">${inline(...args)}</span>`;
  const block = md.renderer.rules.math_block!;
  md.renderer.rules.math_block = (tokens, index, options, env, self) => {
    const html = block(tokens, index, options, env, self);
    const line = tokens[index].attrGet(SOURCE_LINE_ATTRIBUTE);
    return line !== null && html.startsWith('<p ') ? `<p ${SOURCE_LINE_ATTRIBUTE}="${line}" ${html.slice(3)}` : html;
  };
}

/**
 * The reader's drawing of the picture embedded as `written`
 * (`![[picture.png|120]]`), so the editor draws it alike; null when the
 * reader shows no picture for that text.
 */
export function embeddedPictureHtml(written: string): string | null {
  const html = readerRenderer(null).renderInline(written, createMarkdownRenderEnv());
  return /^<img [^>]*>$/.test(html) ? html : null;
}

/** Whether `text` may hold math: it has a dollar sign. */
export const mayHoldMath = (text: string) => text.includes('$');

/** The render environment's line of the piece's first line in the body. */
interface PieceEnv {
  brinFirstLine?: number;
}

/**
 * Marks each top-level block with the body line it starts on
 * (`data-source-line`, counted from 0), so a point in the reader can be
 * traced to its place in the source.
 */
function markSourceLines(state: { tokens: Token[]; env: object }): void {
  const first = (state.env as PieceEnv).brinFirstLine ?? 0;
  let footnote: Token | null = null;
  for (const token of state.tokens) {
    if (token.level === 0 && token.nesting >= 0 && token.block && token.map) token.attrSet(SOURCE_LINE_ATTRIBUTE, String(first + token.map[0]));
    // The footnote list comes after the text; a defined footnote's first block keeps the line it was read from (an inline one has none).
    if (token.type === 'footnote_open') footnote = token;
    else if (token.type === 'footnote_close') footnote = null;
    else if (footnote && token.map) {
      footnote.attrSet(SOURCE_LINE_ATTRIBUTE, String(first + token.map[0]));
      footnote = null;
    }
  }
}

/** The class of a reader paragraph that holds only a picture (editor.css draws it as the editor's picture block). */
export const PICTURE_BLOCK_CLASS = 'brin-picture-block';
/** The attribute that holds a reader block's first line in the document body. */
export const SOURCE_LINE_ATTRIBUTE = 'data-source-line';
/** A callout's marker line, or what of it comes before the title: the reading view hides it. */
const CALLOUT_MARKER_CLASS = 'brin-callout-marker';
/** The type's name a callout with no title of its own is shown under in the reading view. */
const CALLOUT_NAME_CLASS = 'brin-callout-name';
/** The attribute that holds a wiki link or a callout's marker line as written. */
export const WRITTEN_ATTRIBUTE = 'data-brin-written';
/** Marks a callout title whose paragraph goes on after the marker line. */
export const CONTINUED_ATTRIBUTE = 'data-brin-continued';

// Reference and footnote definitions (also inside quotes and lists) and
// inline footnotes tie the whole text together: such documents are rendered
// in one piece. (Labels are at most 999 characters long.)
const CROSS_REFERENCES = /^[ \t>*+0-9.)-]*\[[^\]]{1,999}\]:|\^\[/m;
// So does a table of contents, which lists the headings of the whole text.
const TABLE_OF_CONTENTS = /^ {0,3}\[toc\][ \t]*$/im;

/** Where the line `line` (counted from 0) of `text` starts. */
function lineOffset(text: string, line: number): number {
  let offset = 0;
  for (let current = 0; current < line; current += 1) offset = text.indexOf('\n', offset) + 1;
  return offset;
}

/**
 * Where a piece of `body` that starts at `start` and holds about `bytes`
 * characters ends: after the last top-level block that the text that follows
 * can no longer change. A block longer than that makes the piece longer.
 */
function pieceEnd(md: MarkdownIt, body: string, start: number, bytes: number): number {
  for (let size = Math.max(1, bytes); ; size *= 2) {
    const lineEnd = body.indexOf('\n', start + size);
    if (lineEnd < 0 || lineEnd + 1 >= body.length) return body.length;
    const window = body.slice(start, lineEnd + 1);
    const tokens: Token[] = [];
    md.block.parse(window, md, {}, tokens);
    const starts = tokens.filter((token) => token.level === 0 && token.nesting >= 0 && token.map).map((token) => token.map![0]);
    // The window's last block may go on past the window: the piece ends before it.
    if (starts.length >= 2) return start + lineOffset(window, starts[starts.length - 1]);
  }
}

/**
 * Renders the body of `text` piece by piece, in document order: each call
 * answers the HTML of the next whole top-level blocks of about `bytes`
 * characters of source, and null once the text is used up. The front matter
 * is left out. The pieces share one render environment, so heading ids and
 * numbering run on across them, and joined they equal the whole body rendered
 * at once (which is what a size of Infinity gives). With `math`, formulas
 * are drawn. Wiki links carry the app's address of their note, written in the
 * document at `from`, so one opened in a new tab opens that note in the app.
 */
export function readerHtmlPieces(text: string, math: MathRules | null = null, from: string | null = null): (bytes: number) => string | null {
  const md = readerRenderer(math);
  const env = createMarkdownRenderEnv({ wikiLinkResolver: (link) => wikiAppAddress(link.target, from) });
  const body = splitFrontMatter(text).body.replace(/\r\n?/g, '\n');
  const whole = CROSS_REFERENCES.test(body) || TABLE_OF_CONTENTS.test(body);
  let position = 0;
  let line = 0;
  let started = false;
  return (bytes) => {
    if (started && position >= body.length) return null;
    started = true;
    const end = whole ? body.length : pieceEnd(md, body, position, bytes);
    const piece = body.slice(position, end);
    position = end;
    (env as PieceEnv).brinFirstLine = line;
    for (let at = piece.indexOf('\n'); at >= 0; at = piece.indexOf('\n', at + 1)) line += 1;
    return md.render(piece, env);
  };
}
