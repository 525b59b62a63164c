import { describe, expect, it, vi } from 'vitest';
import type { CollaborationPanel, CollaborationPanelOptions } from '../../collaboration';
import { keyHash } from '../../render/key-hash';
import { lifecycleFixture } from '../lifecycle/lifecycle-fixture';
import type { LifecycleHooks } from '../lifecycle/ports';
import type { PanelOpeners } from '../menu';
import { installCollaboration, selectionInCodePoints } from './collaboration';

const PATH = '/notes/plan.md';

/** The shell's collaboration step over a lifecycle fixture, with a stand-in panel that records what it was given. */
async function setup() {
  const hooks: LifecycleHooks = {};
  const fixture = lifecycleFixture({ hooks, settings: { deviceId: 'dev1' } });
  fixture.files.set(PATH, { content: 'Hello', modified: 1 });
  fixture.files.set('/notes/other.md', { content: 'Other', modified: 1 });
  await fixture.lifecycle.openDocument(PATH);
  let session: object | null = null;
  const panel = { open: vi.fn(), pushLocalMarkdown: vi.fn(), getSession: () => session } as unknown as CollaborationPanel & { pushLocalMarkdown: ReturnType<typeof vi.fn> };
  let given: CollaborationPanelOptions | null = null;
  const view = {
    selection: null as { start: number; end: number } | null,
    getMarkdown: () => fixture.editor.text,
    getSourceSelection: () => view.selection,
    // The editor reports its change at once, as the source view does.
    replaceInPlace: vi.fn(async (text: string) => fixture.type(text)),
    setReadOnly: vi.fn(),
  };
  const openers: Partial<PanelOpeners> = {};
  installCollaboration({
    lifecycle: fixture.lifecycle,
    view: () => view,
    hooks,
    register: (added) => Object.assign(openers, added),
    flash: (text) => fixture.flashes.push(text),
    message: (key) => key,
    isDesktop: true,
    load: async () => ({
      createCollaborationPanel: async (options) => {
        given = options;
        return panel;
      },
    }),
  });
  await openers.openCollaboration!();
  return { ...fixture, hooks, panel, view, options: given! as CollaborationPanelOptions, startSession: () => (session = {}) };
}

describe('live collaboration in the shell', () => {
  it('refuses loads while a session runs, and shares every change of the text until then', async () => {
    const { lifecycle, hooks, panel, flashes, type, startSession, editor } = await setup();
    type('Hello!');
    expect(panel.pushLocalMarkdown).toHaveBeenLastCalledWith('Hello!');
    expect(hooks.collaborationActive!()).toBe(false);
    startSession();
    expect(hooks.collaborationActive!()).toBe(true);
    expect(await lifecycle.openDocument('/notes/other.md')).toBe(false);
    expect(flashes.at(-1)).toBe('workflow.collaborationActive');
    expect([lifecycle.state.path, editor.text]).toEqual([PATH, 'Hello!']);
  });

  it('puts a remote text in place, takes it into the document without sharing it back, and ignores an equal one', async () => {
    const { options, view, panel, lifecycle, flashes } = await setup();
    await options.onRemoteMarkdown('Hello', { actor: 'bo', history: [], conflicts: [] });
    expect(view.replaceInPlace).not.toHaveBeenCalled();
    await options.onRemoteMarkdown('Hello, Bo', { actor: 'bo', history: [], conflicts: [] });
    expect(view.replaceInPlace).toHaveBeenCalledWith('Hello, Bo');
    expect(panel.pushLocalMarkdown).not.toHaveBeenCalled();
    expect([lifecycle.state.markdown, lifecycle.state.dirty]).toEqual(['Hello, Bo', true]);
    expect(flashes.at(-1)).toBe('workflow.sharedChangesReceived');
  });

  it('names the shared document by its path, or by this device when untitled, and counts the selection in code points', async () => {
    const { options, lifecycle, view, type } = await setup();
    expect(options.getDocumentId!()).toBe(`document-${keyHash(PATH)}`);
    const generation = options.getDocumentIdentity!();
    type('😀 ab');
    view.selection = { start: 3, end: 5 };
    expect(options.getSelection!()).toEqual({ start: 2, end: 4 });
    expect(selectionInCodePoints('x', null)).toEqual({ start: 0, end: 0 });
    expect(await options.replaceWithUntitled!()).toBe(true);
    expect(options.getDocumentId!()).toBe('untitled-dev1');
    expect(options.getDocumentIdentity!()).not.toBe(generation);
    expect(lifecycle.state.path).toBeNull();
  });

  it('joining over unsaved work asks first; Cancel keeps the document', async () => {
    const { options, lifecycle, type, answerDiscard, editor } = await setup();
    type('Unsaved words');
    answerDiscard('cancel');
    expect(await options.replaceWithUntitled!()).toBe(false);
    expect([lifecycle.state.path, editor.text]).toEqual([PATH, 'Unsaved words']);
  });
});
