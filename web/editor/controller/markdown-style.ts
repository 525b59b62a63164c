// How the visual editor writes Markdown for a document: new lists and
// thematic breaks take the markers the document already uses, text typed
// after a link stays out of it unless the link is a bare address (written
// bare, as the file has it), a typed delimiter never pairs with one the
// document had, no empty paragraph the file cannot hold stays between
// blocks, and two texts are compared the way the
// editor reads them (the fidelity guard's read-back check), emphasis
// within emphasis read as CommonMark reads it.
import type { Crepe } from '@milkdown/crepe';
import { parserCtx, remarkStringifyOptionsCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import { remarkGFMPlugin } from '@milkdown/kit/preset/gfm';
import { defaultHandlers, type Handle } from 'mdast-util-to-markdown';
import type { SameReading } from '../fidelity/read-back';
import type { BlockSerializer } from './block-serializer';
import { emptyParagraphWriting, emptyParagraphs } from './empty-paragraphs';
import { bareAddressWriting, linkEnds } from './link-ends';
import { nestedEmphasis } from './nested-emphasis';
import { listMarkerKeeping } from './list-markers';
import { splitAtSpace } from './split-at-space';
import { leadingSpace } from './leading-space';
import { readsAsBlocks } from './view-reading';

export interface ListMarkers {
  bullet: '-' | '*' | '+';
  bulletOrdered: '.' | ')';
}

export interface Markers extends ListMarkers {
  /** The character of thematic breaks. */
  rule: '-' | '*' | '_';
}

const PREFIX = String.raw`^(?:[ \t]*>)*[ \t]*`;
const BULLET_ITEM = new RegExp(`${PREFIX}([-*+])(?:[ \\t]+\\S|[ \\t]*$)`);
const ORDERED_ITEM = new RegExp(`${PREFIX}\\d{1,9}([.)])(?:[ \\t]|$)`);
const THEMATIC_BREAK = new RegExp(`${PREFIX}([-*_])(?:[ \\t]*\\1){2,}[ \\t]*$`);
const FENCE = new RegExp(`${PREFIX}(\`{3,}|~{3,})`);

/**
 * The markers of the first bullet list, the first ordered list and the
 * first thematic break in `body`, read line by line outside fenced code;
 * `-`, `.` and `-` where the document has no such block.
 */
export function documentMarkers(body: string): Markers {
  let rule: Markers['rule'] | null = null;
  let bullet: ListMarkers['bullet'] | null = null;
  let bulletOrdered: ListMarkers['bulletOrdered'] | null = null;
  let fence: string | null = null;
  for (const line of body.split('\n')) {
    const fenceMatch = FENCE.exec(line);
    if (fence !== null) {
      if (fenceMatch && fenceMatch[1][0] === fence[0] && fenceMatch[1].length >= fence.length) fence = null;
      continue;
    }
    if (fenceMatch) {
      fence = fenceMatch[1];
      continue;
    }
    const thematicBreak = THEMATIC_BREAK.exec(line);
    if (thematicBreak) {
      rule ??= thematicBreak[1] as Markers['rule'];
      continue;
    }
    bullet ??= (BULLET_ITEM.exec(line)?.[1] as ListMarkers['bullet'] | undefined) ?? null;
    bulletOrdered ??= (ORDERED_ITEM.exec(line)?.[1] as ListMarkers['bulletOrdered'] | undefined) ?? null;
    if (bullet && bulletOrdered && rule) break;
  }
  return { bullet: bullet ?? '-', bulletOrdered: bulletOrdered ?? '.', rule: rule ?? '-' };
}

/** Sets how `editor` (not yet created) writes the Markdown of `body`. */
export function configureWriting(editor: Crepe, body: string): void {
  const markers = documentMarkers(body);
  const lists = listMarkerKeeping(markers);
  editor.editor.use(lists.plugins).use(linkEnds).use(nestedEmphasis).use(emptyParagraphs).use(emptyParagraphWriting).use(splitAtSpace).use(leadingSpace);
  editor.editor.config((ctx) => {
    // Table rows are written with one space around each cell, as people type
    // them: padding every column to its widest cell would rewrite the whole
    // table on each keystroke in a cell, which the fidelity guard must refuse.
    ctx.set(remarkGFMPlugin.options.key, { tablePipeAlign: false });
    ctx.update(remarkStringifyOptionsCtx, (options) => ({
      ...options,
      ...markers,
      handlers: {
        ...options.handlers,
        ...lists.handlers,
        text: escapedBeforeTrailingSpace(options.handlers?.text),
        link: bareAddressWriting(options.handlers?.link ?? defaultHandlers.link),
      },
    }));
  });
}

/**
 * Writes text ending in white space with the same escapes as without it,
 * the white space itself as typed. The library writes such text as it
 * stands when it holds no `*`, `_` or `\`, so one typed space at the end
 * of a paragraph holding "[[Note]]" respelled the whole paragraph (`\[\[`
 * became `[[`); and with one of them it writes the last space as `&#x20;`,
 * a character reference the fidelity guard lets no typing touch, so every
 * key typed after it was refused and undone.
 */
function escapedBeforeTrailingSpace(usual: Handle | undefined): Handle {
  return (node, parent, state, info) => {
    const value = (node as { value: string }).value;
    const text = value.trimEnd();
    if (text !== '' && text !== value) return state.safe(text, { ...info, encode: [], after: value[text.length] }) + value.slice(text.length);
    return usual ? usual(node, parent, state, info) : state.safe(value, { ...info, encode: [] });
  };
}

/**
 * The guard's one check, in the editor of `ctx` whose serializer is
 * `writer`: whether a text reads as the view's own blocks where the text
 * written last holds them, and then as the text put after them reads alone.
 */
export function sameReadingIn(ctx: Ctx, writer: BlockSerializer): SameReading {
  return (markdown, { serialization, start, end, after }) => {
    const shown = writer.blocksWritten(serialization, start, end);
    if (shown === null) return false;
    try {
      // A text of definitions alone reads as one empty paragraph, which a document cannot go without.
      const afterBlocks = after ? ctx.get(parserCtx)(after).content.content.filter((block) => block.type.name !== 'paragraph' || block.content.size > 0) : [];
      return readsAsBlocks(ctx, markdown, [...shown, ...afterBlocks]);
    } catch {
      return false;
    }
  };
}
