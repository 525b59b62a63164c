// Pictures embedded by name (![[picture.png|120]]) are drawn in the visual
// editor as the reader draws them, at the width the embed gives, in place of
// their text: the view that replaces the reader lays the page out alike, so
// the text under a click stays where it was. The text stays in the document
// as written, hidden while the picture shows; with the caret or the
// selection inside it, it shows instead, to be edited.
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey, type EditorState } from '@milkdown/kit/prose/state';
import { Decoration, type DecorationSet } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { embeddedPictureHtml } from '../reader/reader-markdown';
import { decorateAll, redecorateChanged } from './block-decorations';
import { blockText, pictureEmbedsIn } from './wiki-link-marks';

/** The class of an embed's text while its picture shows (editor.css hides it). */
export const EMBED_TEXT_CLASS = 'brin-embed-text';

/** Marks both decorations of one embed, so they go together. */
interface EmbedSpec {
  embed: object;
}

/** The picture of an embed, in a box of its own that the editor leaves alone when the picture gives way to its name. */
function pictureBox(html: string): HTMLElement {
  const box = document.createElement('span');
  box.className = 'brin-embed-picture';
  box.contentEditable = 'false';
  box.innerHTML = html;
  return box;
}

function decorationsIn(doc: Node, from: number, to: number): Decoration[] {
  const found: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    if (node.type.spec.code) return false;
    const text = blockText(node);
    for (const span of pictureEmbedsIn(text)) {
      const written = text.slice(span.from, span.to);
      const html = embeddedPictureHtml(written);
      if (!html) continue;
      const spec: EmbedSpec = { embed: {} };
      const start = pos + 1 + span.from;
      found.push(
        Decoration.widget(start, () => pictureBox(html), { ...spec, key: html, side: -1, ignoreSelection: true }),
        Decoration.inline(start, pos + 1 + span.to, { class: EMBED_TEXT_CLASS }, spec),
      );
    }
    return false;
  });
  return found;
}

/** The embeds drawn, but for those the selection lies within: their text shows. */
function shown(state: EditorState, drawn: DecorationSet): DecorationSet {
  const { from, to } = state.selection;
  const within = drawn.find(from, to, (spec) => 'embed' in spec).filter((decoration) => decoration.from < to && from < decoration.to);
  if (within.length === 0) return drawn;
  const embeds = new Set(within.map((decoration) => (decoration.spec as EmbedSpec).embed));
  const start = Math.min(...within.map((decoration) => decoration.from));
  const end = Math.max(...within.map((decoration) => decoration.to));
  return drawn.remove(drawn.find(start, end, (spec) => embeds.has((spec as Partial<EmbedSpec>).embed as object)));
}

const key = new PluginKey<DecorationSet>('embedded-pictures');

export const embeddedPictures = $prose(
  () =>
    new Plugin<DecorationSet>({
      key,
      state: {
        init: (_, state) => decorateAll(state.doc, decorationsIn),
        apply: (tr, drawn, before, after) => redecorateChanged(tr, drawn, before.doc, after.doc, decorationsIn),
      },
      props: { decorations: (state) => shown(state, key.getState(state)!) },
    }),
);
