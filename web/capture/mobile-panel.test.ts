import { afterEach, describe, expect, it, vi } from 'vitest';
import { overlayShown } from '../core';
import { deferred } from '../core/testing/deferred';
import { tagCaptureError } from './capture-errors';
import { MobileCaptureQueue, type CaptureHandlers, type CaptureStorage, type MobileCaptureKind } from './mobile-capture';
import { createMobilePanel, type MobilePanelOptions } from './mobile-panel';

afterEach(() => {
  document.body.replaceChildren();
});

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const status = () => document.querySelector<HTMLElement>('.brin-capture-status')!;
const field = (kind: MobileCaptureKind, name: string) => document.querySelector<HTMLInputElement>(`#capture-${kind}-${name}`)!;
const button = (selector: string) => document.querySelector<HTMLButtonElement>(selector)!;
const cards = () => [...document.querySelectorAll<HTMLElement>('.brin-capture-item')];

function type(kind: MobileCaptureKind, values: Record<string, string>): void {
  for (const [name, value] of Object.entries(values)) field(kind, name).value = value;
}

async function openPanel(options: MobilePanelOptions & { storage?: CaptureStorage } = {}) {
  let id = 0;
  let clock = Date.UTC(2026, 2, 5, 9, 0);
  const queue = await MobileCaptureQueue.open({ storage: options.storage, now: () => clock++, idFactory: () => `id-${++id}` });
  const onStatus = vi.fn();
  const panel = createMobilePanel({ queueFactory: () => queue, onStatus, ...options });
  await panel.open();
  await vi.waitFor(() => expect(status().textContent).toBe('Ready offline. Nothing is sent automatically.'));
  return { panel, queue, onStatus };
}

async function save(kind: MobileCaptureKind, values: Record<string, string>): Promise<void> {
  type(kind, values);
  document.querySelector<HTMLFormElement>(`[data-form="${kind}"]`)!.requestSubmit();
  await vi.waitFor(() => expect(dialog()!.hasAttribute('aria-busy')).toBe(false));
}

describe('opening and closing', () => {
  it('is a modal dialog: the page inert, Tab kept inside, focus back on closing', async () => {
    const opener = document.createElement('button');
    const alreadyInert = document.createElement('aside');
    alreadyInert.setAttribute('inert', '');
    document.body.append(opener, alreadyInert);
    opener.focus();
    const { panel } = await openPanel();
    expect([opener.hasAttribute('inert'), document.activeElement]).toEqual([true, field('quick-note', 'markdown')]);

    const close = button('.brin-capture-close');
    close.focus();
    close.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true }));
    const controls = [...dialog()!.querySelectorAll<HTMLElement>('button, input, textarea')].filter((c) => !c.closest('[hidden]') && c.tabIndex >= 0);
    expect(document.activeElement).toBe(controls.at(-1));
    controls.at(-1)!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    expect(document.activeElement).toBe(close);

    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(dialog()).toBeNull();
    expect([opener.hasAttribute('inert'), alreadyInert.hasAttribute('inert'), document.activeElement]).toEqual([false, true, opener]);
    await panel.open();
    document.querySelector('.brin-capture-overlay')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(dialog()).toBeNull();
  });

  it('leaves Escape to an overlay above it', async () => {
    await openPanel();
    const release = overlayShown({ kind: 'choiceModal' });
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(dialog()).not.toBeNull();
    release();
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(dialog()).toBeNull();
  });

  it('discards unsaved text when closed', async () => {
    const { panel, queue } = await openPanel();
    type('quick-note', { markdown: 'half a thought', title: 'draft' });
    type('search', { query: 'plans' });
    button('.brin-capture-close').click();
    await panel.open();
    expect([field('quick-note', 'markdown').value, field('quick-note', 'title').value, field('search', 'query').value]).toEqual(['', '', '']);
    expect(queue.list()).toEqual([]);
  });

  it('reports a queue that cannot be had and tries again at the next opening', async () => {
    const queueFactory = vi
      .fn()
      .mockRejectedValueOnce(tagCaptureError(new Error('Stored capture queue is invalid'), 'damaged'))
      .mockResolvedValueOnce(await MobileCaptureQueue.open());
    const panel = createMobilePanel({ queueFactory });
    await panel.open();
    expect([status().textContent, status().dataset.kind]).toEqual([
      'Saved captures could not be read. The existing data has been kept; no new capture will overwrite it.',
      'error',
    ]);
    expect(panel.getQueue()).toBeNull();
    panel.close();
    await panel.open();
    await vi.waitFor(() => expect(status().textContent).toBe('Ready offline. Nothing is sent automatically.'));
    expect(panel.getQueue()).not.toBeNull();
    panel.destroy();
    await expect(panel.open()).rejects.toThrow('Mobile panel was destroyed');
  });

  it.each([
    ['quick-note', 'ArrowLeft', 'search'],
    ['search', 'ArrowRight', 'quick-note'],
    ['quick-note', 'ArrowRight', 'read-later'],
    ['read-later', 'Home', 'quick-note'],
    ['quick-note', 'End', 'search'],
  ] as const)('moves from the %s tab with %s to %s', async (from, key, to) => {
    await openPanel();
    button(`#capture-tab-${from}`).click();
    button(`#capture-tab-${from}`).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    expect(document.activeElement).toBe(button(`#capture-tab-${to}`));
    const shown = [...document.querySelectorAll<HTMLFormElement>('.brin-capture-form')].filter((form) => !form.hidden).map((form) => form.dataset.form);
    expect(shown).toEqual([to]);
  });
});

describe('saving', () => {
  it('saves each form, clears it, and lists the items oldest first with their counts, as text', async () => {
    const { queue } = await openPanel();
    await save('quick-note', { markdown: 'line 1\nline 2\nline 3\nline 4', title: '<b>Plan</b>', tags: ' work, ,#ideas ' });
    expect([status().textContent, status().dataset.kind, field('quick-note', 'title').value]).toEqual(['Saved offline.', 'ok', '']);
    await save('read-later', { path: 'https://example.com/a' });
    await save('search', { query: 'draft plans', root: '/notes', filters: '{"tag":"draft"}' });

    expect(queue.list()[0]).toMatchObject({ tags: ['work', '#ideas'] });
    expect(queue.list()[2]).toMatchObject({ filters: { tag: 'draft' } });
    expect(cards().map((card) => [card.querySelector('strong')!.textContent, card.querySelector('.brin-capture-preview')!.textContent])).toEqual([
      ['<b>Plan</b>', 'line 1\nline 2\nline 3'],
      ['Read later', 'https://example.com/a'],
      ['draft plans', 'draft plans · /notes'],
    ]);
    expect(document.querySelector('.brin-capture-item b')).toBeNull();
    expect(document.querySelector('.brin-capture-counts')!.textContent).toBe('3 itemsQuick notes: 1Read later: 1Searches: 1');
  });

  it.each([
    ['a blank note', 'quick-note', { markdown: '  ', title: 'kept' }, 'markdown', 'Note: a value is required.'],
    ['a reading item without path or copy', 'read-later', { title: 'kept' }, 'path', 'Enter a path or a Markdown copy to save for reading.'],
    ['filters that are not JSON', 'search', { query: 'kept', filters: '{tag' }, 'filters', 'Search filters must be valid JSON.'],
    ['filters that are a list', 'search', { query: 'kept', filters: '["draft"]' }, 'filters', 'Search filters must be a JSON object.'],
  ] as const)('refuses %s, keeping the text and marking the field', async (_, kind, values, invalid, message) => {
    const { queue } = await openPanel();
    button(`#capture-tab-${kind}`).click();
    await save(kind, values);
    expect([status().textContent, status().dataset.kind]).toEqual([message, 'error']);
    for (const [name, value] of Object.entries(values)) expect(field(kind, name).value).toBe(value);
    expect(field(kind, invalid).getAttribute('aria-invalid')).toBe('true');
    expect(queue.list()).toEqual([]);
  });

  it('keeps text typed while the save was under way', async () => {
    const written = deferred();
    const values = new Map<string, string>();
    const storage: CaptureStorage = {
      getItem: (key) => values.get(key) ?? null,
      setItem: async (key, value) => {
        await written.promise;
        values.set(key, value);
      },
      removeItem: (key) => void values.delete(key),
    };
    await openPanel({ storage });
    type('quick-note', { markdown: 'first' });
    document.querySelector<HTMLFormElement>('[data-form="quick-note"]')!.requestSubmit();
    await vi.waitFor(() => expect(dialog()!.getAttribute('aria-busy')).toBe('true'));
    field('quick-note', 'markdown').value = 'first, and more';
    written.resolve();
    await vi.waitFor(() => expect(status().textContent).toBe('Saved offline.'));
    expect(field('quick-note', 'markdown').value).toBe('first, and more');
  });
});

describe('sending and clearing', () => {
  it('says no destination is connected when there is no send handler', async () => {
    const { panel, queue, onStatus } = await openPanel();
    await save('quick-note', { markdown: 'kept' });
    button('.brin-capture-send').click();
    await vi.waitFor(() => expect(status().textContent).toBe('No destination is connected. Captures remain safely queued.'));
    expect(status().dataset.kind).toBe('error');
    expect(onStatus).toHaveBeenLastCalledWith('No destination is connected. Captures remain safely queued.', 'error');
    expect(await panel.flush()).toBeNull();
    expect(queue.list()).toHaveLength(1);
  });

  it('shows the counts when an item fails after one was sent, and hands the reason to the shell', async () => {
    const flushHandler = vi.fn().mockResolvedValueOnce(true).mockRejectedValueOnce(new Error('destination already exists'));
    const { panel, onStatus } = await openPanel({ flushHandler });
    await save('quick-note', { markdown: 'one' });
    await save('quick-note', { markdown: 'two' });
    const result = await panel.flush();
    expect([result?.flushed, result?.pending]).toEqual([1, 1]);
    expect([status().textContent, status().dataset.kind]).toEqual(['1 item sent. 1 item remains queued. An item could not be sent.', 'error']);
    expect(onStatus.mock.calls.slice(-2)).toEqual([
      ['1 item sent. 1 item remains queued. An item could not be sent.', 'error'],
      ['destination already exists', 'error'],
    ]);
    expect(cards().map((card) => card.querySelector('.brin-capture-item-meta')!.textContent)).toEqual([expect.stringMatching(/^Quick note · .+ · 1 attempt$/)]);
  });

  it('sends everything and says how many', async () => {
    const flushHandler: CaptureHandlers = { 'quick-note': () => true, search: () => true };
    const { queue } = await openPanel({ flushHandler });
    await save('quick-note', { markdown: 'one' });
    await save('search', { query: 'two' });
    button('.brin-capture-send').click();
    await vi.waitFor(() => expect(status().textContent).toBe('2 queued items sent.'));
    expect([queue.list(), document.querySelector('.brin-capture-empty')!.textContent]).toEqual([
      [],
      'Nothing queued. Captures stay on this device until you send or remove them.',
    ]);
  });

  it('ignores a second action while one runs', async () => {
    const sending = deferred<boolean>();
    const flushHandler = vi.fn(() => sending.promise);
    const { panel, queue } = await openPanel({ flushHandler });
    await save('quick-note', { markdown: 'one' });
    const first = panel.flush();
    await vi.waitFor(() => expect(flushHandler).toHaveBeenCalledTimes(1));
    expect([button('.brin-capture-send').disabled, button('.brin-capture-clear').disabled, button('.brin-capture-save').disabled]).toEqual([true, true, true]);
    expect(await panel.flush()).toBeNull();
    type('quick-note', { markdown: 'during the send' });
    document.querySelector<HTMLFormElement>('[data-form="quick-note"]')!.requestSubmit();
    sending.resolve(true);
    expect(await first).toEqual({ flushed: 1, pending: 0, error: null });
    expect([flushHandler.mock.calls.length, queue.list(), field('quick-note', 'markdown').value]).toEqual([1, [], 'during the send']);
  });

  it('clears only at the second press, and gives up silently when a change is not allowed', async () => {
    let allowed = true;
    const { queue } = await openPanel({ onRequestMutation: () => allowed });
    await save('quick-note', { markdown: 'one' });
    const clear = button('.brin-capture-clear');
    clear.click();
    expect([clear.textContent, status().textContent, queue.list().length]).toEqual([
      'Confirm clear',
      'Press Confirm clear to permanently remove every queued capture.',
      1,
    ]);
    allowed = false;
    clear.click();
    await vi.waitFor(() => expect(clear.disabled).toBe(false));
    expect(queue.list()).toHaveLength(1);
    allowed = true;
    clear.click();
    await vi.waitFor(() => expect(status().textContent).toBe('Offline queue cleared.'));
    expect([clear.textContent, queue.list()]).toEqual(['Clear queue', []]);
  });

  it.each<[string, () => Promise<void>]>([
    ['saving a capture', () => save('quick-note', { markdown: 'typed after the question' })],
    [
      'removing one',
      async () => {
        cards()[0].querySelector<HTMLButtonElement>('.brin-capture-remove')!.click();
        await vi.waitFor(() => expect(status().textContent).toBe('Capture removed.'));
      },
    ],
    [
      'sending',
      async () => {
        button('.brin-capture-send').click();
        await vi.waitFor(() => expect(status().textContent).toContain('queued.'));
      },
    ],
  ])('a clear left unconfirmed is given up by %s: the next press asks again', async (_, act) => {
    const { queue } = await openPanel({ flushHandler: async () => false });
    await save('quick-note', { markdown: 'one' });
    await save('quick-note', { markdown: 'two' });
    const clear = button('.brin-capture-clear');
    clear.click();
    expect(clear.textContent).toBe('Confirm clear');
    await act();
    expect(clear.textContent).toBe('Clear queue');
    const left = queue.list().length;
    clear.click();
    expect([status().textContent, queue.list().length]).toEqual(['Press Confirm clear to permanently remove every queued capture.', left]);
    expect(left).toBeGreaterThan(0);
  });

  it('removes one card', async () => {
    const { queue } = await openPanel();
    await save('quick-note', { markdown: 'one' });
    await save('quick-note', { markdown: 'two' });
    cards()[0].querySelector<HTMLButtonElement>('.brin-capture-remove')!.click();
    await vi.waitFor(() => expect(status().textContent).toBe('Capture removed.'));
    expect(queue.list().map((item) => item.kind === 'quick-note' && item.markdown)).toEqual(['two']);
    expect(cards()).toHaveLength(1);
  });
});
