// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { AssistantProposal } from '../../assistant';
import { closeDocumentPanels } from '../panels';
import { acceptAssistantProposal, installAssistant, type AssistantShellOptions } from './assistant';

function setUp(text: string, review: (typing: (more: string) => void) => Promise<string> | string = () => 'accept') {
  const state = { generation: 2, path: '/a.md' as string | null, markdown: text, settings: { aiProvider: { kind: 'cloud', endpoint: 'https://x.example/v1', model: 'm' } } as Record<string, unknown>, applyingAssistantChange: false };
  const typing = (more: string) => {
    state.markdown += more;
  };
  const appliedWhileFlagged: boolean[] = [];
  const view = {
    load: vi.fn(async (next: string) => {
      appliedWhileFlagged.push(state.applyingAssistantChange);
      state.markdown = next;
    }),
    getMarkdown: () => state.markdown,
    getSourceSelection: () => ({ start: 0, end: 4 }),
    readOnlyReason: null as string | null,
  };
  const flash = vi.fn();
  const options = {
    lifecycle: {
      state,
      getDocumentSnapshot: () => ({ generation: state.generation, path: state.path, markdown: state.markdown, savedMarkdown: '', diskVersion: null, dirty: false }),
      isCurrentDocument: (snapshot: { generation: number; path: string | null }) => snapshot.generation === state.generation && snapshot.path === state.path,
      acceptEditorMarkdown: vi.fn(),
    },
    view: () => view,
    hooks: { recordHumanEdits: vi.fn(async () => undefined) },
    showReview: vi.fn(async () => review(typing)),
    message: (key: string) => key,
    flash,
    saveSettings: vi.fn(async () => undefined),
    openWritingReview: vi.fn(),
    register: vi.fn(),
    host: {},
  } as unknown as AssistantShellOptions;
  return { state, view, flash, options, appliedWhileFlagged };
}

const proposal = (before: string, candidate: string, generation = 2): AssistantProposal =>
  ({ before, candidate, change: { start: 0, end: before.length, replacement: candidate }, prompt: 'p', provider: { label: 'X', endpoint: 'https://x.example', model: 'm' }, action: 'Clarify', documentIdentity: { generation, path: '/a.md' } }) as unknown as AssistantProposal;

describe('accepting an assistant proposal', () => {
  it('applies an accepted suggestion with the applying flag set and says so', async () => {
    const { options, view, flash, state, appliedWhileFlagged } = setUp('Old.');
    expect(await acceptAssistantProposal(options, proposal('Old.', 'New.'))).toBe(true);
    expect(view.load).toHaveBeenCalledWith('New.');
    expect(appliedWhileFlagged).toEqual([true]);
    expect(state.applyingAssistantChange).toBe(false);
    expect(options.lifecycle.acceptEditorMarkdown).toHaveBeenCalledWith('New.');
    expect(flash).toHaveBeenCalledWith('workflow.suggestionAccepted');
    expect(vi.mocked(options.showReview).mock.calls[0][2]).toMatchObject({ title: 'workflow.reviewSuggestion', currentLabel: 'workflow.suggestion', actions: [{ id: 'reject' }, { id: 'accept', primary: true }] });
  });

  it.each([
    ['another document', 'Old.', proposal('Old.', 'New.', 1), () => 'accept', false],
    ['a keystroke before the review', 'Old.x', proposal('Old.', 'New.'), () => 'accept', true],
    ['a keystroke while the review is open', 'Old.', proposal('Old.', 'New.'), (typing: (more: string) => void) => (typing('x'), 'accept'), true],
    ['a rejected review', 'Old.', proposal('Old.', 'New.'), () => 'reject', false],
  ])('refuses %s', async (_, text, offered, review, flashed) => {
    const { options, view, flash } = setUp(text, review);
    expect(await acceptAssistantProposal(options, offered)).toBe(false);
    expect(view.load).not.toHaveBeenCalled();
    expect(flash.mock.calls).toEqual(flashed ? [['workflow.assistantDocumentChanged']] : []);
  });

  it('refuses a collaborator who may not edit with the words saying why, before the review', async () => {
    const { options, view, flash } = setUp('Old.');
    view.readOnlyReason = 'collaboration.youCanCommentButNotEdit';
    expect(await acceptAssistantProposal(options, proposal('Old.', 'New.'))).toBe(false);
    expect([vi.mocked(options.showReview).mock.calls.length, view.load.mock.calls.length, flash.mock.calls]).toEqual([0, 0, [['collaboration.youCanCommentButNotEdit']]]);
  });

  it('extends and then stores the authorship ledger through the shell hook when there is one', async () => {
    const { options, flash } = setUp('Old.');
    const store = vi.fn();
    options.hooks.recordAssistantAuthorship = vi.fn(async () => store);
    expect(await acceptAssistantProposal(options, proposal('Old.', 'New.'))).toBe(true);
    expect(store).toHaveBeenCalledTimes(1);
    expect(flash).toHaveBeenCalledWith('workflow.suggestionAcceptedRecorded');
  });
});

describe('the assistant opener', () => {
  it('gives the panel the document, the legacy preference and a saver, once, and closes it on a load', async () => {
    const { options, state } = setUp('Text.');
    const instance = { open: vi.fn(async () => undefined), close: vi.fn(async () => undefined) };
    const createAIPanel = vi.fn(() => instance);
    const open = installAssistant({ ...options, load: async () => ({ createAIPanel }) } as AssistantShellOptions);
    await Promise.all([open(), open()]);
    expect(createAIPanel).toHaveBeenCalledTimes(1);
    const given = (createAIPanel.mock.calls[0] as unknown[])[0] as Parameters<typeof import('../../assistant').createAIPanel>[0];
    expect(given.getContext()).toEqual({ markdown: 'Text.', selection: { start: 0, end: 4 }, documentIdentity: { generation: 2, path: '/a.md' } });
    expect(given.initialProvider()).toEqual({ kind: 'cloud', endpoint: 'https://x.example/v1', model: 'm' });
    given.onProviderChange({ location: 'cloud', providerId: 'openai', endpoint: 'e', model: 'm', protocol: 'openai-chat' });
    expect(state.settings.aiProvider).toBeDefined();
    expect(options.saveSettings).toHaveBeenCalledWith({ assistantPreferences: { location: 'cloud', providerId: 'openai', endpoint: 'e', model: 'm', protocol: 'openai-chat' } });
    closeDocumentPanels();
    expect(instance.close).toHaveBeenCalledTimes(1);
  });
});
