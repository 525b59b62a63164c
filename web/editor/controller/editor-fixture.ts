// A visual editor in the test page, made as the application makes it but
// with only the plugins a test names, and a way to load it with Markdown.
import { Crepe } from '@milkdown/crepe';
import { editorViewCtx, parserCtx } from '@milkdown/kit/core';
import { EditorState } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { vi } from 'vitest';

export interface TestEditor {
  crepe: Crepe;
  view: EditorView;
  /** Replaces the document with `markdown`, keeping the editor's plugins. */
  load(markdown: string): void;
}

/** Makes the editor; `setup` adds or removes plugins before it is created. */
export async function createTestEditor(setup: (crepe: Crepe) => unknown = () => undefined, defaultValue = ''): Promise<TestEditor> {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  // The code block view waits to be seen before drawing; the test page has no observer.
  vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
  const crepe = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue });
  await setup(crepe);
  await crepe.create();
  const view = crepe.editor.ctx.get(editorViewCtx) as EditorView;
  const load = (markdown: string) => view.updateState(EditorState.create({ doc: crepe.editor.ctx.get(parserCtx)(markdown), plugins: view.state.plugins }));
  return { crepe, view, load };
}
