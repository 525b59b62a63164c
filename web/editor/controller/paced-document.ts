// The editor's start-up work on a long document split into steps that a
// caller runs at its own pace (while the page is idle, or all at once): the
// parse of the loaded body a section at a time, made into the state of an
// editor made empty, and the first serialization a few blocks at a time.
import {
  CommandsReady,
  EditorStateReady,
  InitReady,
  KeymapReady,
  ParserReady,
  SchemaReady,
  SerializerReady,
  editorStateTimerCtx,
  editorViewCtx,
  editorViewTimerCtx,
  parserCtx,
  parserTimerCtx,
  schemaTimerCtx,
} from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import type { Node } from '@milkdown/kit/prose/model';
import { EditorState } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { $remark, addTimer } from '@milkdown/kit/utils';
import type { Processor } from 'unified';
import type { DocumentSerializer } from './block-serializer';
import { parseInSections, type PieceParser } from './markdown-sections';
import { syntaxFingerprint } from './markdown-syntax';
import type { ParsedAhead } from './parse-ahead';

/** Settles when the next step may run: true, or false when the work is no longer wanted. */
export type Pace = () => Promise<boolean>;

/** How long the steps run before handing the page back. */
export const SLICE_MS = 16;
/** How long one step of drawing or serializing is meant to take. */
const STEP_MS = 8;
/** How many top-level blocks the first step of drawing or serializing takes: the first runs the code of each for the first time, which costs most. */
const FIRST_STEP_BLOCKS = 1;

/**
 * How many blocks the next step takes to last about STEP_MS, the last one
 * having taken `spent` ms for `count`: at most twice as many, so that a step
 * that went fast by chance does not make the next one long.
 */
const nextCount = (count: number, spent: number) => Math.max(1, Math.min(2 * count, Math.floor((count * STEP_MS) / Math.max(spent, 1))));

/**
 * Runs `steps` in slices of about SLICE_MS, waiting for `pace` between slices; null when `pace` said stop.
 * A step that would likely end past the slice (one as long as the longest of the slice so far) waits for the next.
 */
export async function runPaced<T>(steps: Generator<void, T, void>, pace: Pace): Promise<T | null> {
  for (;;) {
    const started = performance.now();
    let longest = 0;
    let step: IteratorResult<void, T>;
    for (;;) {
      const before = performance.now();
      step = steps.next();
      const after = performance.now();
      longest = Math.max(longest, after - before);
      if (step.done || after - started + longest > SLICE_MS) break;
    }
    if (step.done) return step.value;
    if (!(await pace())) return null;
  }
}

/**
 * Editor plugins that hold each stage of making the editor (its schema, its
 * parser, its state, its view) until `pace` lets it go on: making the editor
 * is then a few short tasks instead of one long one.
 */
export function pacedCreation(pace: Pace) {
  const stages = [
    { stage: schemaTimerCtx, after: [InitReady] },
    { stage: parserTimerCtx, after: [SchemaReady] },
    { stage: editorStateTimerCtx, after: [ParserReady, SerializerReady, CommandsReady, KeymapReady] },
    { stage: editorViewTimerCtx, after: [EditorStateReady] },
  ];
  return stages.map(({ stage, after }) =>
    addTimer(async (ctx) => {
      await Promise.all(after.map((timer) => ctx.wait(timer)));
      // Work no longer wanted still ends in an editor, which its owner tears down.
      await pace();
    }, stage),
  );
}

interface Tree {
  children?: { position?: { start?: { offset?: number }; end?: { offset?: number } } }[];
}

/**
 * The document of an editor made empty, parsed from `body` a section at a
 * time: `plugins` go into the editor before it is made; once it is, `show`
 * parses and draws the document, pacing between steps with `pace` (until
 * `hurried`), and leaves the editor in the state it would have had made from
 * the whole body at once. The syntax trees of the pieces parsed `ahead` (by
 * the parse worker) are used where the editor's syntax is the worker's. It
 * answers where the body's top-level blocks start, or null (the editor left
 * empty) when `pace` said stop.
 */
export function pacedDocument(body: string, pace: Pace, hurried: () => boolean, ahead: Promise<ParsedAhead | null> = Promise.resolve(null)) {
  let tree: Tree | null = null;
  let trees: ParsedAhead | null = null;
  const captured = $remark('brinParsedTree', () => () => (parsed: Tree) => {
    tree = parsed;
  });
  // Goes after the syntax plugins: the text read is a piece parsed ahead when there is one.
  const readAhead = $remark('brinParsedAhead', () => function (this: Processor) {
    const processor = this;
    const read = processor.parser;
    if (!read) return;
    let fingerprint: string | null = null;
    processor.parser = (text, file) => {
      if (trees) fingerprint ??= syntaxFingerprint(processor.data());
      return (trees?.fingerprint === fingerprint ? trees?.take(text) : undefined) ?? read(text, file);
    };
  });
  const plugins = [captured, readAhead].flat();
  /** The editor's parser, answering also where the top-level blocks of the text it parsed start. */
  function pieceParser(ctx: Ctx): PieceParser {
    const parser = ctx.get(parserCtx);
    return (text) => {
      tree = null;
      const doc = parser(text);
      const children = (tree as Tree | null)?.children ?? [];
      return {
        doc,
        starts: children.map((child) => child.position?.start?.offset ?? null),
        lastEnd: children.at(-1)?.position?.end?.offset ?? null,
      };
    };
  }
  async function show(ctx: Ctx): Promise<(number | null)[] | null> {
    const parsedAhead = await ahead;
    if (!(await pace())) return null;
    trees = parsedAhead;
    const parsed = await runPaced(parseInSections(body, pieceParser(ctx)), pace).finally(() => {
      trees = null;
    });
    // Drawing begins in a slice of its own, not after the parse's last one.
    if (!parsed || !(await pace())) return null;
    const drawn = await runPaced(drawInSteps(ctx.get(editorViewCtx), parsed.doc, hurried), pace);
    return drawn ? parsed.starts : null;
  }
  return { plugins, show, pieceParser };
}

/**
 * Steps that draw `doc` in `view` a few top-level blocks more at a time, each
 * in a change kept out of the history: the plugins and their views stay as
 * they are (a new state each time made every plugin view anew). Each step
 * adds as many blocks as fit STEP_MS at the pace the last one went. The last
 * step gives the view a new state of the whole document, which the plugins
 * that amend changes leave as parsed (table repair), but for the closing
 * paragraph. Once `hurried`, the rest is drawn in that one step.
 */
function* drawInSteps(view: EditorView, doc: Node, hurried: () => boolean): Generator<void, true, void> {
  const { schema, plugins } = view.state;
  const blocks: Node[] = [];
  doc.forEach((block) => blocks.push(block));
  // Where the blocks drawn so far end: what follows them (the empty editor's
  // paragraph, one a plugin closed the document with) gives way to the next ones.
  let end = 0;
  for (let from = 0, count = FIRST_STEP_BLOCKS; from + count < blocks.length && !hurried(); ) {
    const started = performance.now();
    const added = blocks.slice(from, from + count);
    const { state } = view;
    const drawnEnd = end + added.reduce((size, block) => size + block.nodeSize, 0);
    const { state: next, transactions } = state.applyTransaction(state.tr.replaceWith(end, state.doc.content.size, added).setMeta('addToHistory', false));
    if (transactions.length > 0) end = transactions.slice(1).reduce((position, appended) => appended.mapping.map(position, -1), drawnEnd);
    view.updateState(next);
    from += count;
    count = nextCount(count, performance.now() - started);
    yield;
  }
  // The editor closes a document that ends in a block other than text with
  // an empty paragraph at its first change of any kind; made now, it is in
  // the document from the first moment, so where Ctrl+End or a press below
  // the last block puts the caret does not depend on whether a change (a
  // block drawn in full) came before.
  const whole = EditorState.create({ schema, doc, plugins });
  view.updateState(whole.apply(whole.tr.setMeta('addToHistory', false)));
  return true;
}

/**
 * Steps that serialize `doc` with `serialize` (a block serializer, which
 * keeps each block's text) as many top-level blocks at a time as fit STEP_MS;
 * the last gives the whole text.
 */
export function* serializeInSteps(serialize: DocumentSerializer, doc: Node): Generator<void, string, void> {
  const blocks: Node[] = [];
  doc.forEach((block) => blocks.push(block));
  for (let from = 0, count = FIRST_STEP_BLOCKS; from + count < blocks.length; ) {
    const started = performance.now();
    serialize(doc.type.create(doc.attrs, blocks.slice(from, from + count)));
    from += count;
    count = nextCount(count, performance.now() - started);
    yield;
  }
  return serialize(doc);
}
