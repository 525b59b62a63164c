import { describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { showChoiceModal } from '../choice-modal/choice-modal';
import { extensionFetch } from './extension-requests';
import { applyInvocationResult, installExtensions, invocationPayload, type ExtensionsShellOptions, type InvocationPayload } from './extensions';

function setUp(text: string, review: (typing: (more: string) => void) => string = () => 'accept') {
  const state = { generation: 4, path: '/notes/plan.md' as string | null, markdown: text, dirty: false };
  const typing = (more: string) => {
    state.markdown += more;
  };
  const view = {
    load: vi.fn(async (next: string) => {
      state.markdown = next;
    }),
    getMarkdown: () => state.markdown,
    getSourceSelection: () => ({ start: 2, end: 5 }),
    readOnlyReason: null as string | null,
  };
  const flash = vi.fn();
  const options = {
    lifecycle: {
      getDocumentSnapshot: () => ({ ...state, savedMarkdown: '', diskVersion: null }),
      isCurrentDocument: (snapshot: { generation: number; path: string | null }) => snapshot.generation === state.generation && snapshot.path === state.path,
      acceptEditorMarkdown: vi.fn((next: string) => {
        state.dirty = true;
        state.markdown = next;
      }),
    },
    view: () => view,
    host: { choosePublishingFiles: vi.fn(), writeFile: vi.fn() },
    showReview: vi.fn(async () => review(typing)),
    showChoice: vi.fn(),
    message: (key: string, values?: Record<string, string>) => (values ? `${key} ${JSON.stringify(values)}` : key),
    flash,
    register: vi.fn(),
  } as unknown as ExtensionsShellOptions;
  return { state, view, flash, options };
}

describe('the document an action receives', () => {
  test('its text and selection only with the read permission; an untitled document is named in the interface language', () => {
    const { options, state } = setUp('# Plan');
    expect(invocationPayload(options, false)).toEqual({ document: { name: 'plan.md', generation: 4, unsaved: false } });
    expect(invocationPayload(options, true)).toEqual({ document: { name: 'plan.md', generation: 4, unsaved: false, markdown: '# Plan', selection: { start: 2, end: 5 } } });
    state.path = null;
    state.dirty = true;
    expect(invocationPayload(options, false).document).toMatchObject({ name: 'document.untitled.md', unsaved: true });
  });
});

describe('what an action answers', () => {
  const sent = (generation: number, markdown?: string): InvocationPayload => ({ document: { name: 'plan.md', generation, unsaved: false, ...(markdown === undefined ? {} : { markdown }) } });

  test('an accepted result reaches the document as an unsaved change, after a review titled with the action', async () => {
    const { options, view, state } = setUp('Old.');
    await applyInvocationResult(options, { markdown: 'New.' }, { title: 'Tidy' }, sent(4, 'Old.'));
    expect(vi.mocked(options.showReview).mock.calls[0]).toEqual([
      'Old.',
      'New.',
      {
        title: 'workflow.extensionTitle {"name":"Tidy"}',
        detail: 'workflow.acceptDetail',
        baselineLabel: 'workflow.currentSource',
        currentLabel: 'workflow.extensionResult',
        actions: [
          { id: 'reject', label: 'workflow.reject' },
          { id: 'accept', label: 'workflow.acceptChanges', primary: true },
        ],
      },
    ]);
    expect(view.load).toHaveBeenCalledWith('New.');
    expect(state).toMatchObject({ markdown: 'New.', dirty: true });
  });

  test.each([
    ['a result for an older generation', 'Old.', sent(3), () => 'accept', true],
    ['a result computed from another text', 'Old. Typed.', sent(4, 'Old.'), () => 'accept', true],
    ['a document edited while the review is open', 'Old.', sent(4, 'Old.'), (typing: (more: string) => void) => (typing('x'), 'accept'), true],
    ['a rejected review', 'Old.', sent(4, 'Old.'), () => 'reject', false],
  ])('%s changes nothing', async (_, text, payload, review, flashed) => {
    const { options, view, flash } = setUp(text, review);
    await applyInvocationResult(options, { markdown: 'New.' }, { title: 'Tidy' }, payload);
    expect(view.load).not.toHaveBeenCalled();
    expect(flash.mock.calls).toEqual(flashed ? [['workflow.extensionChanged']] : []);
  });

  test('a collaborator who may not edit is told why, before any review, and the text stays', async () => {
    const { options, view, flash, state } = setUp('Old.');
    view.readOnlyReason = 'collaboration.youCanViewButNotEdit';
    await applyInvocationResult(options, { markdown: 'New.' }, { title: 'Tidy' }, sent(4, 'Old.'));
    expect([options.showReview, view.load, options.lifecycle.acceptEditorMarkdown].map((spy) => vi.mocked(spy).mock.calls.length)).toEqual([0, 0, 0]);
    expect([flash.mock.calls, state.markdown]).toEqual([[['collaboration.youCanViewButNotEdit']], 'Old.']);
  });

  test('without the text, the generation alone decides; an equal result still opens the review', async () => {
    const { options, state } = setUp('Same.');
    state.markdown = 'Same. Edited.';
    await applyInvocationResult(options, { markdown: 'Same. Edited.' }, { title: 'Tidy' }, sent(4));
    expect(vi.mocked(options.showReview).mock.calls[0].slice(0, 2)).toEqual(['Same. Edited.', 'Same. Edited.']);
  });

  test('a message alone is flashed, cut to 180 characters; an oversized text fails', async () => {
    const { options, flash } = setUp('Old.');
    await applyInvocationResult(options, { message: `${'m'.repeat(179)}😀tail` }, { title: 'Tidy' }, sent(4));
    await applyInvocationResult(options, null, { title: 'Tidy' }, sent(4));
    expect(flash.mock.calls).toEqual([[`${'m'.repeat(179)}😀`]]);
    await expect(applyInvocationResult(options, { markdown: 'x'.repeat(2_000_001) }, { title: 'Tidy' }, sent(4))).rejects.toThrow('workflow.extensionResultLarge');
    expect(options.showReview).not.toHaveBeenCalled();
  });
});

test('a space typed as the web request question appears answers Cancel', async () => {
  await setInterfaceLanguage('en');
  const fetch = vi.fn();
  const request = extensionFetch({ host: {} as never, message: (key) => key, showChoice: showChoiceModal, fetch }, { url: 'https://example.com/' });
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true }));
  await expect(request).rejects.toThrow('workflow.requestCancelled');
  expect(fetch).not.toHaveBeenCalled();
});

test('the opener creates the panel once, with the services, the payload and the result handler', async () => {
  const { options, flash } = setUp('Text.');
  const panel = { open: vi.fn(async () => undefined), getHost: () => ({ hasGrant: (id: string, capability: string) => id === 'reader' && capability === 'file.read' }) };
  const createExtensionsPanel = vi.fn(() => panel);
  const open = installExtensions({ ...options, load: async () => ({ createExtensionsPanel }) } as unknown as ExtensionsShellOptions);
  expect(options.register).toHaveBeenCalledWith({ openExtensions: open });
  await Promise.all([open(), open()]);
  expect(createExtensionsPanel).toHaveBeenCalledTimes(1);
  expect(panel.open).toHaveBeenCalledTimes(2);
  const given = (createExtensionsPanel.mock.calls[0] as unknown[])[0] as import('../../extensions').ExtensionsPanelOptions;
  expect(Object.keys(given.requestHandlers!)).toEqual(['file.read', 'file.write', 'network.fetch']);
  const payload = (id: string) => given.getInvocationPayload!({ pluginId: id } as never) as InvocationPayload;
  expect([payload('reader').document.markdown, payload('other').document.markdown]).toEqual(['Text.', undefined]);
  given.onStatus!('Started.', 'ok');
  given.onStatus!('Could not start.', 'error');
  expect(flash.mock.calls).toEqual([['Could not start.']]);
});
