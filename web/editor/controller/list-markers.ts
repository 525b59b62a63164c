// Every list keeps the marker it is written with: its bullet (`-`, `*`, `+`)
// or its ordered delimiter (`.`, `)`). The parse records each list's marker
// on its node, a list made in the editor takes one when it is made (the
// document's usual one, or another where a list of its kind right before or
// after it has that one: two such lists would read as one), and the writer
// writes each list with its own. Where two lists of a kind with one marker
// come to stand side by side (the text between them deleted), the one made
// in the editor takes another: a list added next to a list so never changes
// the marker that list has in the file.
import { bulletListSchema, orderedListSchema } from '@milkdown/kit/preset/commonmark';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/kit/prose/state';
import { $prose, $remark, type $NodeSchema } from '@milkdown/kit/utils';
import type { List, ListData, Parents, Root, RootContent } from 'mdast';
import { defaultHandlers, type Handle, type Info, type State } from 'mdast-util-to-markdown';
import { isList } from './block-serializer';
import { changedBlocks } from './changed-blocks';
import type { ListMarkers } from './markdown-style';

declare module 'mdast' {
  interface ListData {
    /** The list's bullet or ordered delimiter as the source spells it. */
    marker?: string;
    /** Whether the marker is the one the list has in the file, rather than one given in the editor. */
    written?: boolean;
  }
}

const BULLETS = ['-', '*', '+'];
const DELIMITERS = ['.', ')'];
const ORDERED_MARKER = /\d{1,9}([.)])/y;

/** The marker `list` is written with, as the text it was parsed from spells it; null when that is not found. */
function markerIn(text: string, list: List): string | null {
  const offset = list.position?.start.offset;
  if (offset === undefined) return null;
  if (!list.ordered) return BULLETS.includes(text[offset]) ? text[offset] : null;
  ORDERED_MARKER.lastIndex = offset;
  return ORDERED_MARKER.exec(text)?.[1] ?? null;
}

function recordMarkers(text: string, node: Root | RootContent): void {
  if (node.type === 'list') {
    const marker = markerIn(text, node);
    if (marker) node.data = { ...node.data, marker };
  }
  if ('children' in node) for (const child of node.children) recordMarkers(text, child);
}

/** Records on each list of the syntax tree the marker its text spells. */
const remarkListMarkers = $remark('brinListMarkers', () => () => (tree, file) => recordMarkers(String(file.value), tree as Root));

/** The marker of a list node: its own where it has one of its kind, else none. */
function ownMarker(ordered: boolean, marker: unknown): string | null {
  return typeof marker === 'string' && (ordered ? DELIMITERS : BULLETS).includes(marker) ? marker : null;
}

/** The document's usual marker unless a neighbouring list has it, else the first other one no neighbour has. */
function freeMarker(ordered: boolean, usual: ListMarkers, taken: (string | null)[]): string {
  const first = ordered ? usual.bulletOrdered : usual.bullet;
  const choices = [first, ...(ordered ? DELIMITERS : BULLETS).filter((marker) => marker !== first)];
  return choices.find((marker) => !taken.includes(marker)) ?? first;
}

const markerAttrs = { marker: { default: null }, written: { default: false } };
const parsedMarker = (node: { data?: unknown }) => (node.data as ListData | undefined)?.marker ?? null;

/**
 * A list schema with the list's marker kept from the parse to the written
 * Markdown; an ordered one (`ordered`) keeps its first number too.
 */
function withMarker<Id extends string>(schema: $NodeSchema<Id>, ordered: boolean) {
  return schema.extendSchema((previous) => (ctx) => {
    const base = previous(ctx);
    return {
      ...base,
      attrs: { ...base.attrs, ...markerAttrs },
      parseMarkdown: {
        match: base.parseMarkdown.match,
        runner: (state, node, type) => {
          const kind = ordered ? { spread: node.spread ?? true, order: node.start ?? 1 } : { spread: node.spread ?? false };
          const marker = parsedMarker(node);
          state.openNode(type, { ...kind, marker, written: marker !== null }).next(node.children).closeNode();
        },
      },
      toMarkdown: {
        match: base.toMarkdown.match,
        runner: (state, node) => {
          const props = { spread: node.attrs.spread, data: { marker: node.attrs.marker, written: node.attrs.written === true } };
          state
            .openNode('list', undefined, ordered ? { ordered, start: node.attrs.order ?? 1, ...props } : { ordered, ...props })
            .next(node.content)
            .closeNode();
        },
      },
    };
  });
}

const listsWithMarker = [withMarker(bulletListSchema, false), withMarker(orderedListSchema, true)];

/** Gives each list a change made without a marker of its kind one: the usual marker, or one its neighbouring lists of its kind do not have. */
function newListMarkers(usual: ListMarkers) {
  return $prose(
    () =>
      new Plugin({
        key: new PluginKey('brinNewListMarkers'),
        appendTransaction(transactions: readonly Transaction[], oldState: EditorState, newState: EditorState) {
          const changed = changedBlocks(transactions, oldState.doc, newState.doc);
          if (!changed) return null;
          const tr = newState.tr;
          tr.doc.nodesBetween(changed.from, changed.to, (node, pos, _, index) => {
            if (!isList(node)) return;
            const ordered = node.type.name === 'ordered_list';
            if (ownMarker(ordered, node.attrs.marker) !== null) return;
            // Lists before this one were given theirs already: read them from the change made so far.
            const siblings = tr.doc.resolve(pos).parent;
            const neighbours = [index > 0 ? siblings.child(index - 1) : null, index + 1 < siblings.childCount ? siblings.child(index + 1) : null];
            const taken = neighbours.filter((other) => other?.type === node.type).map((other) => ownMarker(ordered, other!.attrs.marker));
            tr.setNodeAttribute(pos, 'marker', freeMarker(ordered, usual, taken));
          });
          return tr.docChanged ? tr : null;
        },
      }),
  );
}

/**
 * Writes a list with its own marker where no list of its kind beside it in
 * the same flow would read as one with it, else (and for a list without a
 * marker) with `freeMarker` of its neighbours. A list the file has keeps its
 * marker unless the list written before it took that one; a list given its
 * marker in the editor also gives way to the list after it.
 */
function writeList(usual: ListMarkers): Handle {
  return (node: List, parent: Parents | undefined, state: State, info: Info) => {
    const ordered = node.ordered === true;
    const own = ownMarker(ordered, node.data?.marker);
    const before = parent ? state.bulletLastUsed : undefined;
    // The flow being written holds the list at the last index of its stack.
    const index = state.indexStack.at(-1);
    const next = parent && index !== undefined && parent.children[index] === node ? parent.children[index + 1] : undefined;
    const nextMarker = next?.type === 'list' && next.ordered === node.ordered ? ownMarker(ordered, next.data?.marker) : null;
    const keeps = own !== null && own !== before && (node.data?.written === true || own !== nextMarker);
    const marker = keeps ? own : freeMarker(ordered, usual, [before ?? null, nextMarker]);
    const options = state.options;
    state.options = { ...options, ...(ordered ? { bulletOrdered: marker as '.' | ')' } : { bullet: marker as '-' | '*' | '+', bulletOther: undefined }) };
    try {
      return defaultHandlers.list(node, parent, state, info);
    } finally {
      state.options = options;
    }
  };
}

/** The editor plugins that keep list markers, and the writer's handler for lists, for a document whose usual markers are `usual`. */
export function listMarkerKeeping(usual: ListMarkers) {
  return {
    plugins: [remarkListMarkers, ...listsWithMarker, newListMarkers(usual)].flat(),
    handlers: { list: writeList(usual) },
  };
}
