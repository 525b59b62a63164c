// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as ledgers from '../../authorship';
import type { AssistantProposal } from '../../assistant';
import { lifecycleFixture, settle } from '../lifecycle/lifecycle-fixture';
import type { LifecycleHooks } from '../lifecycle/ports';
import { acceptAssistantProposal, type AssistantShellOptions } from './assistant';
import { AUTHORSHIP_RECORD_LIMIT, HUMAN_EDIT_PAUSE_MS, authorshipStorageKey, diffSpan, installAuthorship } from './authorship';

function memoryStorage() {
  const values = new Map<string, string>();
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: vi.fn((key: string, value: string) => void values.set(key, value)),
    removeItem: (key: string) => void values.delete(key),
  };
}

/** A real lifecycle with the authorship hooks installed over a memory storage. */
function setUp(options: { module?: Partial<typeof ledgers> } = {}) {
  const hooks: LifecycleHooks = {};
  const fx = lifecycleFixture({ hooks });
  const storage = memoryStorage();
  const load = vi.fn(async () => ({ ...ledgers, ...options.module }) as typeof ledgers);
  const openers: { showAuthorship?: () => Promise<unknown> } = {};
  installAuthorship({ lifecycle: fx.lifecycle, hooks, view: () => fx.editor, register: (more) => Object.assign(openers, more), storage, load, countCharacters: async (text) => text.length });
  const state = fx.lifecycle.state;
  const flashes: string[] = [];
  const assistant = {
    lifecycle: fx.lifecycle,
    view: () => ({ ...fx.editor, getSourceSelection: () => null }),
    hooks,
    showReview: async () => 'accept',
    message: (key: string) => key,
    flash: (text: string) => void flashes.push(text),
  } as unknown as AssistantShellOptions;
  /** The assistant replaces `start`..`end` of the editor's text, and the user accepts. */
  const suggest = (start: number, end: number, replacement: string) => {
    const before = fx.editor.text;
    const proposal = {
      before,
      candidate: before.slice(0, start) + replacement + before.slice(end),
      change: { start, end, replacement },
      prompt: 'Shorter, please',
      provider: { label: null, endpoint: 'https://models.example.org/v1', model: 'm1' },
      action: 'rewrite',
      documentIdentity: { generation: fx.lifecycle.documentGeneration, path: state.path },
    } as unknown as AssistantProposal;
    return acceptAssistantProposal(assistant, proposal);
  };
  const open = async (path: string, content: string) => {
    fx.files.set(path, { content, modified: 1 });
    expect(await fx.lifecycle.openDocument(path)).toBe(true);
  };
  const origins = () => state.authorshipLedger?.history.map((entry) => entry.origin);
  const stored = (path: string) => storage.values.get(authorshipStorageKey(path));
  return { fx, hooks, storage, load, openers, state, flashes, suggest, open, origins, stored };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('storage keys and spans', () => {
  it.each([
    ['', 'ztntfp'],
    ['a', '1r9wi7g'],
    ['foobar', '1h5yxyg'],
    // Whole code points: hashing the two UTF-16 halves of the emoji would give "px1mv8".
    ['/notes/😀.md', '4tt9uf'],
    ['/notes/a.md', '1y1wwya'],
    ['/notes/b.md', '1bag5n9'],
  ])('keys %j by its FNV-1a hash', (path, hash) => {
    expect(authorshipStorageKey(path)).toBe(`brindlemar-authorship:${hash}`);
  });

  it.each([
    ['an insertion', 'abc', 'abXc', { start: 2, end: 2, replacementLength: 1 }],
    ['a deletion inside a repeat', 'aaa', 'aa', { start: 2, end: 3, replacementLength: 0 }],
    ['a doubled text', 'ab', 'abab', { start: 2, end: 2, replacementLength: 2 }],
    ['a replacement', 'one two three', 'one 2 three', { start: 4, end: 7, replacementLength: 1 }],
    ['a changed emoji (UTF-16 units)', 'a😀b', 'a😁b', { start: 2, end: 3, replacementLength: 1 }],
    ['no change', 'same', 'same', { start: 4, end: 4, replacementLength: 0 }],
  ])('finds %s', (_, before, after, span) => {
    expect(diffSpan(before, after)).toEqual(span);
  });
});

describe('authorship of the open document', () => {
  it('begins with an accepted suggestion, credits the endpoint host and stores the record', async () => {
    const { hooks, state, suggest, open, origins, stored, flashes, load } = setUp();
    await open('/d/a.md', 'Hello old world.');
    expect(load).not.toHaveBeenCalled();
    expect(await suggest(6, 9, 'new')).toBe(true);
    await hooks.recordHumanEdits!();
    expect(origins()).toEqual(['human', 'ai']);
    expect(state.authorshipLedger?.ranges.map((range) => [range.origin, range.start, range.end, range.provider])).toEqual([
      ['human', 0, 6, null], ['ai', 6, 9, 'models.example.org'], ['human', 9, 16, null],
    ]);
    expect(flashes).toEqual(['workflow.suggestionAcceptedRecorded']);
    expect(await ledgers.readAuthorshipRecord(stored('/d/a.md')!, 'Hello new world.')).toEqual(state.authorshipLedger);
  });

  it.each([
    // A rewrite of a whole note that changed one word: only that word is the assistant's.
    ['one word', (note: string) => note.replace('quick', 'swift'), [['human', 0, 22], ['ai', 22, 27], ['human', 27, 819]], 0.6],
    // A paragraph rewritten throughout is one range; its final line break stayed the writer's.
    ['a whole paragraph', (note: string) => note.toUpperCase(), [['ai', 0, 818], ['human', 818, 819]], 99.9],
  ])('credits the assistant with only what %s of an accepted rewrite replaced', async (_, rewrite, ranges, share) => {
    const { state, suggest, open } = setUp();
    const note = `The brown fox is very quick and ${'it jumps over the lazy dog. '.repeat(30)}`.slice(0, 818) + '\n';
    expect(note).toHaveLength(819);
    await open('/d/a.md', note);
    expect(await suggest(0, note.length, rewrite(note))).toBe(true);
    expect(state.authorshipLedger?.ranges.map((range) => [range.origin, range.start, range.end])).toEqual(ranges);
    expect(ledgers.summarizeAuthorship(state.authorshipLedger!).percentages.ai).toBe(share);
    expect(state.authorshipLedger?.history.at(-1)).toMatchObject({ origin: 'ai', sourceRangeBefore: { start: 0, end: 819 }, acceptedRange: { start: 0, end: 819 } });
  });

  it('records the editor’s normalisation of a suggestion as direct work after it', async () => {
    const { fx, hooks, state, suggest, open, origins } = setUp();
    await open('/d/a.md', 'One.\n');
    fx.editor.load.mockImplementation(async (text: string) => {
      fx.editor.text = text.replace(/\*/g, '_');
    });
    expect(await suggest(0, 4, '*Two*.')).toBe(true);
    await hooks.recordHumanEdits!();
    expect(state.markdown).toBe('_Two_.\n');
    expect(origins()).toEqual(['human', 'ai', 'human']);
    expect(state.authorshipLedger?.history[2]).toMatchObject({ sourceRangeBefore: { start: 0, end: 5 }, acceptedRange: { start: 0, end: 5 } });
    expect(state.authorshipSource).toBe('_Two_.\n');
  });

  it('says only "accepted" when the suggestion could not be recorded', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { suggest, open, state, flashes } = setUp({ module: { recordAuthorshipAcceptance: async () => Promise.reject(new Error('no digest')) } });
    await open('/d/a.md', 'Text.');
    expect(await suggest(0, 4, 'Words')).toBe(true);
    expect(state.authorshipLedger).toBeNull();
    expect(flashes).toEqual(['workflow.suggestionAccepted']);
  });

  it('folds typing into the ledger 900 ms after the last change', async () => {
    vi.useFakeTimers();
    const { fx, hooks, state, suggest, open, origins, stored } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(3, 3, 'XYZ');
    fx.type('abcXYZ1');
    await vi.advanceTimersByTimeAsync(HUMAN_EDIT_PAUSE_MS - 100);
    fx.type('abcXYZ12');
    await vi.advanceTimersByTimeAsync(HUMAN_EDIT_PAUSE_MS - 100);
    expect(origins()).toEqual(['human', 'ai']);
    await vi.advanceTimersByTimeAsync(100);
    await hooks.recordHumanEdits!();
    expect(origins()).toEqual(['human', 'ai', 'human']);
    expect(state.authorshipLedger?.ranges.map((range) => range.origin)).toEqual(['human', 'ai', 'human']);
    expect(await ledgers.readAuthorshipRecord(stored('/d/a.md')!, 'abcXYZ12')).toEqual(state.authorshipLedger);
  });

  it('holds typing while a suggestion is being applied', async () => {
    const { fx, hooks, state, suggest, open, origins } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(0, 0, '>');
    state.applyingAssistantChange = true;
    fx.type('>abc!');
    await hooks.recordHumanEdits!();
    expect(origins()).toEqual(['human', 'ai']);
    expect(state.authorshipSource).toBe('>abc');
    state.applyingAssistantChange = false;
    await hooks.recordHumanEdits!();
    expect(origins()).toEqual(['human', 'ai', 'human']);
  });

  it('drops the ledger when a recording fails, and keeps editing', async () => {
    const { fx, hooks, state, suggest, open } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(0, 1, 'A');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    state.authorshipLedger = { ...state.authorshipLedger!, documentLength: 99 };
    fx.type('Abcd');
    await hooks.recordHumanEdits!();
    expect(state.authorshipLedger).toBeNull();
    expect(state.authorshipSource).toBe('Abcd');
  });

  it('reads a stored record back only for the same text, loading the ledger code only then', async () => {
    const { fx, hooks, state, suggest, open, load, stored } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(1, 2, 'B');
    await hooks.recordHumanEdits!();
    const kept = state.authorshipLedger;
    await open('/d/other.md', 'other');
    expect(state.authorshipLedger).toBeNull();
    await open('/d/a.md', 'aBc');
    expect(state.authorshipLedger).toEqual(kept);
    fx.files.set('/d/a.md', { content: 'aBC', modified: 5 });
    await fx.lifecycle.newDocument();
    await open('/d/a.md', 'aBC');
    expect(state.authorshipLedger).toBeNull();
    expect(stored('/d/a.md')).toBeDefined();
    load.mockClear();
    await open('/d/none.md', 'text');
    expect(load).not.toHaveBeenCalled();
  });

  it('never stores the ledger of an untitled document, nor a record over the limit', async () => {
    const big = setUp({ module: { serializeAuthorshipRecord: async () => 'x'.repeat(AUTHORSHIP_RECORD_LIMIT + 1) } });
    await big.open('/d/a.md', 'abc');
    await big.suggest(0, 1, 'A');
    await big.hooks.recordHumanEdits!();
    expect(big.state.authorshipLedger).not.toBeNull();
    expect(big.storage.setItem).not.toHaveBeenCalled();

    const { fx, hooks, state, suggest, storage } = setUp();
    await fx.lifecycle.newDocument();
    await suggest(0, 0, 'New');
    fx.type('New text');
    await hooks.recordHumanEdits!();
    expect(state.authorshipLedger?.history.map((entry) => entry.origin)).toEqual(['human', 'ai', 'human']);
    expect(storage.setItem).not.toHaveBeenCalled();
  });

  it('moves the record with a renamed document, and renames documents without one quietly', async () => {
    const { fx, suggest, open, stored, flashes } = setUp();
    await open('/d/plain.md', 'plain');
    expect(await fx.lifecycle.renameCurrentDocument('still-plain.md')).toBe(true);
    await open('/d/a.md', 'abc');
    await suggest(0, 1, 'A');
    fx.type('Abc!');
    expect(await fx.lifecycle.renameCurrentDocument('b.md')).toBe(true);
    expect(stored('/d/a.md')).toBeUndefined();
    expect(await ledgers.readAuthorshipRecord(stored('/d/b.md')!, 'Abc!')).toEqual(fx.lifecycle.state.authorshipLedger);
    expect(fx.flashes.filter((text) => text.startsWith('workflow.authorship'))).toEqual([]);
    expect(flashes).toEqual(['workflow.suggestionAcceptedRecorded']);
  });

  it('says the record stayed behind when it cannot be moved', async () => {
    const { fx, hooks, suggest, open, storage } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(0, 1, 'A');
    await hooks.recordHumanEdits!();
    storage.setItem.mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await fx.lifecycle.renameCurrentDocument('b.md')).toBe(true);
    expect(fx.flashes).toContain('workflow.authorshipRemains');
  });

  it('folds pending typing before showing the panel, and reveals a range from it', async () => {
    const { fx, suggest, open, openers } = setUp();
    await open('/d/a.md', 'abc');
    await suggest(0, 1, 'A');
    fx.type('Abc and more');
    await openers.showAuthorship!();
    expect(document.querySelectorAll('.authorship-range')).toHaveLength(3);
    expect(document.querySelector('.authorship-figures')?.textContent).toContain('Accepted suggestions');
    document.querySelector<HTMLButtonElement>('.authorship-range[data-origin="ai"]')!.click();
    await settle();
    expect(fx.editor.revealSourceRange).toHaveBeenCalledWith(0, 1);
    expect(document.getElementById('authorship-overlay')).toBeNull();
  });
});
