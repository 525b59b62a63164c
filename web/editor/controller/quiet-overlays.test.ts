import { Schema } from '@milkdown/kit/prose/model';
import { EditorState, Plugin, TextSelection } from '@milkdown/kit/prose/state';
import { EditorView } from '@milkdown/kit/prose/view';
import { afterEach, expect, test, vi } from 'vitest';
import type { Ctx } from '@milkdown/kit/ctx';
import { gatedSpec, menuMadeOnShow, slashMenuGate, whileSelected, type OverlayGate } from './quiet-overlays';

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'text*', toDOM: () => ['p', 0] },
    text: {},
  },
});

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  document.body.replaceChildren();
});

/** An editor over `paragraphs` whose one control, behind `gate`, records the text and selection of every update it sees. */
const editorWith = (gate: OverlayGate, ...paragraphs: string[]) => editorIn(document.body, gate, ...paragraphs);

/** `editorWith` drawn into a host put into `parent` (null: a host away from the page). */
function editorIn(parent: HTMLElement | null, gate: OverlayGate, ...paragraphs: string[]) {
  const seen: string[] = [];
  const record = (state: EditorState) => `${state.doc.textContent}@${state.selection.from}-${state.selection.to}`;
  const control = new Plugin({
    ...gatedSpec(
      {
        view: (made) => {
          seen.push(`made ${record(made.state)}`);
          return { update: (updated) => void seen.push(record(updated.state)), destroy: () => void seen.push('destroyed') };
        },
      },
      gate,
    ),
  });
  const doc = schema.node('doc', null, paragraphs.map((text) => schema.node('paragraph', null, text ? schema.text(text) : [])));
  const host = document.createElement('div');
  parent?.append(host);
  view = new EditorView(host, { state: EditorState.create({ doc, plugins: [control] }) });
  const editor = view;
  return {
    seen,
    /** Settles once the control was made. */
    made: () => vi.waitFor(() => expect(seen[0]).toMatch(/^made /)),
    view: editor,
    type: (text: string) => editor.dispatch(editor.state.tr.insertText(text)),
    select: (from: number, to = from) => editor.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to))),
  };
}

test('a control shown over a selection sees the selection made and the update that empties it, not the keys typed meanwhile', async () => {
  const editor = editorWith(whileSelected, 'one two');
  await editor.made();
  editor.select(8);
  editor.type('!');
  editor.type('?');
  editor.select(1, 4);
  editor.type('ONE');
  editor.type('x');
  view!.destroy();
  view = null;
  expect(editor.seen).toEqual(['made one two@1-1', 'one two!?@1-4', 'ONE two!?@4-4', 'destroyed']);
});

test('the slash menu sees the keys while the text before the caret starts with a slash, or while it shows', async () => {
  const editor = editorWith(slashMenuGate('slash-menu'), 'words', '');
  await editor.made();
  editor.type('more');
  editor.select(12);
  editor.type('/');
  editor.type('h');
  editor.select(3);
  editor.type('r');
  // Shown from elsewhere (the block handle's menu), with no slash typed.
  const menu = editor.view.dom.parentElement!.appendChild(Object.assign(document.createElement('div'), { className: 'slash-menu' }));
  menu.dataset.show = 'true';
  editor.type('s');
  menu.dataset.show = 'false';
  editor.type('t');
  expect(editor.seen).toEqual(['made words@1-1', 'morewords/@13-13', 'morewords/h@14-14', 'morsrewords/h@5-5']);
});

test('the slash menu looks back for its slash as far as the library does: no further, and not later in the block', async () => {
  const long = `/${'a'.repeat(499)}`;
  const editor = editorWith(slashMenuGate('slash-menu'), long, 'a/b');
  await editor.made();
  editor.select(501);
  editor.type('b');
  editor.type('c');
  editor.select(507);
  editor.type('c');
  expect(editor.seen).toEqual([`made ${long}a/b@1-1`, `${long}a/b@501-501`]);
});

test('a control is made once the editor is in the page and idle, or at once by an update it must see, which it then sees', async () => {
  const early = editorWith(whileSelected, 'one two');
  early.type('!');
  expect(early.seen).toEqual([]);
  early.select(1, 4);
  expect(early.seen).toEqual(['made !one two@1-4', '!one two@1-4']);
  view!.destroy();

  // Built away from the page, as the editor is before it shows.
  const away = editorIn(null, whileSelected, 'words');
  await new Promise((settle) => setTimeout(settle, 50));
  expect(away.seen).toEqual([]);
  document.body.append(away.view.dom.parentElement!);
  await away.made();
  away.view.destroy();
  view = null;
  expect(away.seen).toEqual(['made words@1-1', 'destroyed']);
});

test('the block handle\'s "+" before the slash menu is made makes it and opens it where asked, once', () => {
  // The library's context, reduced to the one setting: the menu's view puts its API there when made.
  const settings = new Map<string, unknown>([['menuAPICtx', { show: () => undefined, hide: () => undefined }]]);
  const ctx = { isInjected: (name: string) => settings.has(name), get: (name: string) => settings.get(name), set: (name: string, value: unknown) => void settings.set(name, value) } as unknown as Ctx;
  const shown: number[] = [];
  let made = 0;
  const menu = new Plugin({
    ...gatedSpec(
      {
        view: () => {
          made += 1;
          settings.set('menuAPICtx', { show: (pos: number) => void shown.push(pos), hide: () => undefined });
          return {};
        },
      },
      () => false,
      menuMadeOnShow(ctx),
    ),
  });
  // Away from the page, so no idle moment makes it first.
  view = new EditorView(document.createElement('div'), { state: EditorState.create({ schema, plugins: [menu] }) });
  const api = () => settings.get('menuAPICtx') as { show(pos: number): void };
  api().show(1);
  api().show(2);
  expect([made, shown]).toEqual([1, [1, 2]]);
});
