// Typing in the visual editor, written back through the block serializer and
// the fidelity guard as the editor controller does, and read from the bytes
// the guard would save. The CommonMark examples are typed into in a test file
// per kind of block or inline, so the files run side by side.
import { createRequire } from 'node:module';
import { Crepe } from '@milkdown/crepe';
import { editorViewCtx, parserCtx, serializerCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import {
  emphasisStarInputRule,
  emphasisUnderscoreInputRule,
  remarkPreserveEmptyLinePlugin,
  strongInputRule,
  wrapInBulletListInputRule,
} from '@milkdown/kit/preset/commonmark';
import { Slice, type Node } from '@milkdown/kit/prose/model';
import { EditorState, TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { afterAll, describe, expect, test, vi } from 'vitest';
import { createFidelityReconciler } from '../fidelity/fidelity-reconciler';
import { createBlockSerializer } from './block-serializer';
import { bulletListStart } from './bullet-list-start';
import { emphasisRules } from './emphasis-rules';
import { htmlBlockEnds } from './html-block-ends';
import { configureWriting, documentMarkers, sameReadingIn } from './markdown-style';
import { readsAsBlocks } from './view-reading';
import { pastedTextEdges } from './pasted-text-edges';
import { endsInTrailingBlock } from './trailing-block';

interface SpecExample {
  markdown: string;
  number: number;
  section: string;
}
const specExamples = (createRequire(import.meta.url)('commonmark-spec') as { tests: SpecExample[] }).tests;

const editors = new Map<string, Promise<{ crepe: Crepe; view: EditorView }>>();
afterAll(async () => {
  for (const made of editors.values()) await (await made).crepe.destroy();
});

/** One editor set up as the application sets it up, per set of list markers. */
function editorFor(body: string) {
  const key = JSON.stringify(documentMarkers(body));
  if (!editors.has(key)) {
    editors.set(
      key,
      (async () => {
        vi.spyOn(console, 'error').mockImplementation(() => undefined);
        vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
        const root = document.body.appendChild(document.createElement('div'));
        const crepe = new Crepe({ root, defaultValue: '' });
        configureWriting(crepe, body);
        crepe.editor.config(pastedTextEdges);
        // The editor's own emphasis and list rules in place of the library's, as the editor has them.
        crepe.editor.use(emphasisRules).use(bulletListStart).use(htmlBlockEnds);
        await crepe.editor.remove(remarkPreserveEmptyLinePlugin);
        await crepe.editor.remove([emphasisStarInputRule, emphasisUnderscoreInputRule, strongInputRule, wrapInBulletListInputRule]);
        await crepe.create();
        return { crepe, view: crepe.editor.ctx.get(editorViewCtx) as EditorView };
      })(),
    );
  }
  return editors.get(key)!;
}

/**
 * Loads `body` into the editor, applies `edit` to its view (each of a list
 * of edits after a pause, which writes back the one before), and writes the
 * change back: the saved text, the guard's reason for the last edit, and the
 * serialization and document the view showed after it.
 */
export async function writeBack(body: string, edit: ((view: EditorView) => void) | ((view: EditorView) => void)[]) {
  const { crepe, view } = await editorFor(body);
  const ctx = crepe.editor.ctx;
  view.updateState(EditorState.create({ doc: ctx.get(parserCtx)(body), plugins: view.state.plugins }));
  const serialize = createBlockSerializer(ctx.get(serializerCtx));
  const reconciler = createFidelityReconciler(body, { sameReading: sameReadingIn(ctx, serialize) });
  reconciler.initialize(serialize(view.state.doc), { allowLateSyntheticFinalNewline: endsInTrailingBlock(view.dom) });
  let shown = '';
  let reason = '';
  for (const step of Array.isArray(edit) ? edit : [edit]) {
    step(view);
    shown = serialize(view.state.doc);
    reason = reconciler.reconcile(shown).reason;
  }
  const saved = reconciler.getMarkdown();
  return { saved, reason, shown, doc: view.state.doc, readsAsShown: readsAsView(ctx, saved, view.state.doc) };
}

/**
 * Whether `markdown` reads as the view's own document `shown`, white space
 * included where the view shows it, the empty paragraph the editor keeps
 * after a closing block aside.
 */
function readsAsView(ctx: Ctx, markdown: string, shown: Node): boolean {
  const blocks = shown.content.content;
  const last = shown.lastChild;
  const closing = last?.type.name === 'paragraph' && last.content.size === 0;
  return readsAsBlocks(ctx, markdown, blocks) || (closing && readsAsBlocks(ctx, markdown, blocks.slice(0, -1)));
}

/** Types `text` at the end of the document's last textblock (in a new paragraph when it has none). */
export function typeAtEnd(text: string) {
  return (view: EditorView) => {
    let end = -1;
    view.state.doc.descendants((node, pos) => {
      if (node.isTextblock) end = pos + node.nodeSize - 1;
    });
    const { schema } = view.state;
    if (end < 0) view.dispatch(view.state.tr.insert(view.state.doc.content.size, schema.nodes.paragraph.create(null, schema.text(text))));
    else view.dispatch(view.state.tr.insertText(text, end));
  };
}

/** Types `text` key by key at the end of the document's last textblock, through the editor's text input handling (its input rules). */
export function keysAtEnd(text: string) {
  return (view: EditorView) => {
    for (const key of text) {
      let end = -1;
      view.state.doc.descendants((node, pos) => {
        if (node.isTextblock) end = pos + node.nodeSize - 1;
      });
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
      const handled = view.someProp('handleTextInput', (handler) => handler(view, end, end, key, () => view.state.tr.insertText(key, end)));
      if (!handled) view.dispatch(view.state.tr.insertText(key, end));
    }
  };
}

/** Types `text` at the end of the first textblock that holds `after`. */
export function typeAfter(after: string, text: string) {
  return (view: EditorView) => view.dispatch(view.state.tr.insertText(text, endOf(view, after)));
}

function endOf(view: EditorView, text: string): number {
  let end = -1;
  view.state.doc.descendants((node, pos) => {
    if (end < 0 && node.isTextblock && node.textContent.includes(text)) end = pos + node.nodeSize - 1;
    return end < 0;
  });
  return end;
}

/** Types `text` at the start of the first textblock that holds `before`. */
export function typeBefore(before: string, text: string) {
  return (view: EditorView) => {
    let at = -1;
    view.state.doc.descendants((node, pos) => {
      if (at < 0 && node.isTextblock && node.textContent.includes(before)) at = pos + 1 + node.textContent.indexOf(before);
      return at < 0;
    });
    view.dispatch(view.state.tr.insertText(text, at));
  };
}

/** The position right after `text` in the first textblock that holds it. */
function rightAfter(view: EditorView, text: string): number {
  let at = -1;
  view.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isTextblock && node.textContent.includes(text)) at = pos + 1 + node.textContent.indexOf(text) + text.length;
    return at < 0;
  });
  return at;
}

/** Types `text` right after `after` in the first textblock that holds it. */
export function typeRightAfter(after: string, text: string) {
  return (view: EditorView) => view.dispatch(view.state.tr.insertText(text, rightAfter(view, after)));
}

/** Pastes `text` as plain text right after `after` in the first textblock that holds it. */
export function pasteAfter(after: string, text: string) {
  return (view: EditorView) => pasteAt(view, rightAfter(view, after), text);
}

/** Pastes `text` as plain text at the end of the document's last textblock. */
export function pasteAtEnd(text: string) {
  return (view: EditorView) => {
    let end = -1;
    view.state.doc.descendants((node, pos) => {
      if (node.isTextblock) end = pos + node.nodeSize - 1;
    });
    pasteAt(view, end, text);
  };
}

function pasteAt(view: EditorView, at: number, text: string) {
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
  const data = { getData: (type: string) => (type === 'text/plain' ? text : '') };
  const event = Object.assign(new Event('paste', { cancelable: true }), { clipboardData: data }) as unknown as ClipboardEvent;
  const handled = view.someProp('handlePaste', (handler) => handler(view, event, Slice.empty));
  if (!handled) view.dispatch(view.state.tr.insertText(text));
}

/** The parts of the CommonMark examples, by their sections; `inlines` holds every section the others do not name. */
const PARTS = {
  'leaf blocks': ['Thematic breaks', 'ATX headings', 'Setext headings', 'Indented code blocks', 'Fenced code blocks', 'HTML blocks', 'Link reference definitions', 'Paragraphs', 'Blank lines'],
  'container blocks': ['Block quotes', 'List items', 'Lists'],
  'links and raw HTML': ['Links', 'Images', 'Autolinks', 'Raw HTML'],
};
export type ExamplePart = keyof typeof PARTS | 'inlines';

const partOf = (section: string): ExamplePart => (Object.keys(PARTS) as (keyof typeof PARTS)[]).find((part) => PARTS[part].includes(section)) ?? 'inlines';

/** Types a letter at the end of every CommonMark example of `part`. */
export function checkExamples(part: ExamplePart): void {
  describe(`typing at the end of every CommonMark example: ${part}`, () => {
    const cases = specExamples.filter((example) => partOf(example.section) === part).map((example) => [example.number, example.section, example.markdown] as const);
    const check = async (markdown: string) => {
      const { saved, reason, readsAsShown } = await writeBack(markdown, typeAtEnd('¤'));
      if (reason === 'applied') {
        // The file reads as the view shows it, the letter in it once. (The
        // block it was typed in may be respelled: an autolink that the letter
        // joined becomes an inline link, an empty item gains its space.)
        expect(readsAsShown).toBe(true);
        expect(saved.split('¤')).toHaveLength(markdown.split('¤').length + 1);
      } else {
        expect(reason).not.toBe('unchanged');
        expect(saved).toBe(markdown);
      }
    };
    test.each(cases)(
      'example %i (%s): the typed letter is saved where the view shows it, or the change is refused and nothing changes',
      async (_, __, markdown) => check(markdown),
    );
  });
}
