// Wiki links written in the text ([[Note]], [[Note#Part|label]], ![[Note]])
// are marked in the visual editor as the reader marks them: a `.wikilink`
// naming its target, which the page's link handler opens on a Ctrl+click
// (Cmd+click on macOS), as the mark's tooltip says; a plain click puts the
// caret in the link's text like in any other. The marks are decorations
// over the text as written; the document and what is saved stay exactly
// that text. A change re-reads only the top-level blocks it touched.
import type { Node } from '@milkdown/kit/prose/model';
import { Plugin, PluginKey } from '@milkdown/kit/prose/state';
import { Decoration, type DecorationSet } from '@milkdown/kit/prose/view';
import { $prose } from '@milkdown/kit/utils';
import { lookupMessage, onLanguageChange, shortcutLabel } from '../../i18n';
import { embedsPicture, parseWikiLink } from '../../render/wiki-link';
import { decorateAll, redecorateChanged } from './block-decorations';

export interface WikiLinkSpan {
  /** Offsets in the text, the "!" of an embed and both bracket pairs included. */
  from: number;
  to: number;
  /** As written before any "|": "Note#Part". */
  target: string;
}

/** A wiki link or embed as written in a line, and whether it is an embed that shows a picture. */
export interface WikiSpan extends WikiLinkSpan {
  picture: boolean;
}

/** Stands for text that no link may hold or cross: inline code, pictures, breaks. */
const OPAQUE = '\ufffc';

/**
 * The wiki links and embeds of one line of text, found as the reader finds
 * them: each "[[" up to the first "]]" after it, on one line, with a target.
 */
function wikiSpansIn(text: string): WikiSpan[] {
  const spans: WikiSpan[] = [];
  for (let open = text.indexOf('[['); open >= 0; open = text.indexOf('[[', open)) {
    const close = text.indexOf(']]', open + 2);
    if (close < 0) break;
    const inner = text.slice(open + 2, close);
    const link = inner.includes(OPAQUE) || /[\r\n]/.test(inner) ? null : parseWikiLink(inner);
    const embed = text[open - 1] === '!';
    if (link) spans.push({ from: embed ? open - 1 : open, to: close + 2, target: link.target, picture: embed && embedsPicture(link.path) });
    open = link ? close + 2 : open + 2;
  }
  return spans;
}

/** The wiki links of one line of text; an embed that shows a picture is no link. */
export const wikiLinksIn = (text: string): WikiLinkSpan[] => wikiSpansIn(text).filter((span) => !span.picture);

/** The embeds of one line of text that show a picture. */
export const pictureEmbedsIn = (text: string): WikiLinkSpan[] => wikiSpansIn(text).filter((span) => span.picture);

/** The text of a textblock as offsets into its content, code and inline nodes each standing as opaque characters. */
export function blockText(block: Node): string {
  let text = '';
  block.forEach((child) => {
    const opaque = !child.isText || child.marks.some((mark) => mark.type.spec.code);
    text += opaque ? OPAQUE.repeat(child.nodeSize) : child.text!;
  });
  return text;
}

function decorationsIn(doc: Node, from: number, to: number): Decoration[] {
  const found: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    if (!node.type.spec.code) {
      for (const span of wikiLinksIn(blockText(node))) {
        const title = lookupMessage('compose.openWikiLink', { shortcut: shortcutLabel('CmdOrCtrl'), name: span.target });
        found.push(Decoration.inline(pos + 1 + span.from, pos + 1 + span.to, { class: 'wikilink', 'data-wikilink-target': span.target, title }));
      }
    }
    return false;
  });
  return found;
}

const key = new PluginKey<DecorationSet>('wiki-link-marks');
const RELABEL = 'relabel';

export const wikiLinkMarks = $prose(
  () =>
    new Plugin<DecorationSet>({
      key,
      state: {
        init: (_, state) => decorateAll(state.doc, decorationsIn),
        apply(tr, marks, before, after) {
          // A new interface language gives every tooltip again.
          if (tr.getMeta(key) === RELABEL) return decorateAll(after.doc, decorationsIn);
          return redecorateChanged(tr, marks, before.doc, after.doc, decorationsIn);
        },
      },
      props: { decorations: (state) => key.getState(state) },
      view: (view) => ({ destroy: onLanguageChange(() => view.dispatch(view.state.tr.setMeta(key, RELABEL).setMeta('addToHistory', false))) }),
    }),
);
