// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { closeDocumentPanels } from '../panels';
import { applyWritingReplacement, installWritingReview, type EditorView } from './writing-review';

function fakeDocument(text: string) {
  const state = { generation: 1, path: '/notes/a.md' as string | null, markdown: text };
  const view: EditorView = {
    load: vi.fn(async (next: string) => {
      state.markdown = next;
    }),
    getMarkdown: () => state.markdown,
    revealSourceRange: vi.fn(async () => true),
    readOnlyReason: null,
  };
  const lifecycle = {
    getDocumentSnapshot: () => ({ generation: state.generation, path: state.path, markdown: state.markdown, savedMarkdown: '', diskVersion: null, dirty: false }),
    isCurrentDocument: (snapshot: { generation: number; path: string | null }) => snapshot.generation === state.generation && snapshot.path === state.path,
    acceptEditorMarkdown: vi.fn(),
    renderModeBadges: vi.fn(),
    requestMenuRefresh: vi.fn(),
  };
  return { state, view, lifecycle };
}

describe('applying a writing replacement', () => {
  it('replaces the range and takes the editor text into the document', async () => {
    const { view, lifecycle } = fakeDocument('In order to win.');
    // A reader answers the shell's text, not the one it was just given.
    view.load = vi.fn(async () => {});
    expect(await applyWritingReplacement({ lifecycle, view: () => view }, { start: 0, end: 11, replacement: 'to', before: 'In order to win.' })).toBe(true);
    expect(view.load).toHaveBeenCalledWith('to win.');
    expect(lifecycle.acceptEditorMarkdown).toHaveBeenCalledWith('to win.');
  });

  it('rejects with the reason while the text is held read-only, changing nothing', async () => {
    const { view, lifecycle } = fakeDocument('In order to win.');
    const held = { ...view, readOnlyReason: 'collaboration.youCanViewButNotEdit' };
    const refused = await applyWritingReplacement({ lifecycle, view: () => held }, { start: 0, end: 11, replacement: 'to', before: 'In order to win.' }).catch((error: unknown) => error);
    expect(refused).toEqual(expect.objectContaining({ name: 'ReadOnlyError', messageKey: 'collaboration.youCanViewButNotEdit' }));
    expect([view.load, lifecycle.acceptEditorMarkdown].map((spy) => vi.mocked(spy).mock.calls.length)).toEqual([0, 0]);
  });

  it('refuses a text that is no longer the analysed one, and a document replaced during the load', async () => {
    const { state, view, lifecycle } = fakeDocument('Edited since.');
    expect(await applyWritingReplacement({ lifecycle, view: () => view }, { start: 0, end: 6, replacement: '', before: 'Before text.' })).toBe(false);
    expect(view.load).not.toHaveBeenCalled();
    view.load = vi.fn(async () => {
      state.generation += 1;
    });
    expect(await applyWritingReplacement({ lifecycle, view: () => view }, { start: 0, end: 6, replacement: '', before: 'Edited since.' })).toBe(false);
    expect(lifecycle.acceptEditorMarkdown).not.toHaveBeenCalled();
  });
});

describe('the writing review opener', () => {
  it('creates the panel once, retries after a failed load, and closes it when a document loads', async () => {
    const { view, lifecycle } = fakeDocument('Text.');
    const panel = { open: vi.fn(async () => {}), close: vi.fn(), refresh: vi.fn() };
    const createWritingPanel = vi.fn(() => panel);
    const load = vi.fn().mockRejectedValueOnce(new Error('chunk failed')).mockResolvedValue({ createWritingPanel });
    const register = vi.fn();
    const open = installWritingReview({ lifecycle, view: () => view, register, load });
    expect(register).toHaveBeenCalledWith({ openWritingReview: open });
    await expect(open()).rejects.toThrow('chunk failed');
    await Promise.all([open(), open()]);
    expect(createWritingPanel).toHaveBeenCalledTimes(1);
    expect(panel.open).toHaveBeenCalledTimes(2);
    closeDocumentPanels();
    expect(panel.close).toHaveBeenCalledTimes(1);
  });
});
