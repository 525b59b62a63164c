// The editor's start-up work on a long document split into steps that a
// caller runs at its own pace (while the page is idle, or all at once): the
// parse of the loaded body a section at a time, made into the state of an
// editor made empty, and the first serialization a few blocks at a time.
import { editorViewCtx, parserCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import type { Node } from '@milkdown/kit/prose/model';
import { EditorState } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $remark } from '@milkdown/kit/utils';
import type { DocumentSerializer } from './block-serializer';
import { parseInSections, type PieceParser } from './markdown-sections';

/** Settles when the next step may run: true, or false when the work is no longer wanted. */
export type Pace = () => Promise<boolean>;

/** How long the steps run before handing the page back. */
export const SLICE_MS = 16;
/** How many top-level blocks one serialization step writes. */
const SERIALIZED_BLOCKS = 12;
/** How many top-level blocks one drawing step adds. */
const DRAWN_BLOCKS = 30;

/** Runs `steps` in slices of about SLICE_MS, waiting for `pace` between slices; null when `pace` said stop. */
export async function runPaced<T>(steps: Generator<void, T, void>, pace: Pace): Promise<T | null> {
  for (;;) {
    const started = performance.now();
    let step = steps.next();
    while (!step.done && performance.now() - started < SLICE_MS) step = steps.next();
    if (step.done) return step.value;
    if (!(await pace())) return null;
  }
}

interface Tree {
  children?: { position?: { start?: { offset?: number }; end?: { offset?: number } } }[];
}

/**
 * The document of an editor made empty, parsed from `body` a section at a
 * time: `plugins` go into the editor before it is made; once it is, `show`
 * parses and draws the document, pacing between steps with `pace` (until
 * `hurried`), and leaves the editor in the state it would have had made from
 * the whole body at once. It answers where
 * the body's top-level blocks start, or null (the editor left empty) when
 * `pace` said stop.
 */
export function pacedDocument(body: string, pace: Pace, hurried: () => boolean) {
  let tree: Tree | null = null;
  const plugins = $remark('brinParsedTree', () => () => (parsed: Tree) => {
    tree = parsed;
  });
  async function show(ctx: Ctx): Promise<(number | null)[] | null> {
    const parser = ctx.get(parserCtx);
    const parsePiece: PieceParser = (text) => {
      tree = null;
      const doc = parser(text);
      const children = (tree as Tree | null)?.children ?? [];
      return {
        doc,
        starts: children.map((child) => child.position?.start?.offset ?? null),
        lastEnd: children.at(-1)?.position?.end?.offset ?? null,
      };
    };
    const parsed = await runPaced(parseInSections(body, parsePiece), pace);
    if (!parsed) return null;
    const drawn = await runPaced(drawInSteps(ctx.get(editorViewCtx), parsed.doc, hurried), pace);
    return drawn ? parsed.starts : null;
  }
  return { plugins, show };
}

/**
 * Steps that draw `doc` in `view` a few top-level blocks more at a time, each
 * as a new state: the plugins that amend changes (closing paragraph, table
 * repair) leave a loaded document as parsed. Once `hurried`, the rest is
 * drawn in one step.
 */
function* drawInSteps(view: EditorView, doc: Node, hurried: () => boolean): Generator<void, true, void> {
  const { schema, plugins } = view.state;
  const blocks: Node[] = [];
  doc.forEach((block) => blocks.push(block));
  for (let count = DRAWN_BLOCKS; count < blocks.length && !hurried(); count += DRAWN_BLOCKS) {
    view.updateState(EditorState.create({ schema, doc: doc.type.create(doc.attrs, blocks.slice(0, count)), plugins }));
    yield;
  }
  view.updateState(EditorState.create({ schema, doc, plugins }));
  return true;
}

/** Steps that serialize `doc` with `serialize` (a block serializer, which keeps each block's text) a few top-level blocks at a time; the last gives the whole text. */
export function* serializeInSteps(serialize: DocumentSerializer, doc: Node): Generator<void, string, void> {
  const blocks: Node[] = [];
  doc.forEach((block) => blocks.push(block));
  for (let from = 0; from + SERIALIZED_BLOCKS < blocks.length; from += SERIALIZED_BLOCKS) {
    serialize(doc.type.create(doc.attrs, blocks.slice(from, from + SERIALIZED_BLOCKS)));
    yield;
  }
  return serialize(doc);
}
