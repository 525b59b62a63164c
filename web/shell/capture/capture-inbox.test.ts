import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PanelOpeners } from '../menu';
import { DEFAULT_SETTINGS } from '../settings/settings-store';
import { installCaptureInbox, type CaptureInboxWiring } from './index';

const status = () => document.querySelector('.brin-capture-status')?.textContent;

/** The browser's lock manager, as far as the queue uses it: one holder per name at a time. */
const locks = {
  tails: new Map<string, Promise<unknown>>(),
  request(name: string, callback: () => unknown) {
    const run = (this.tails.get(name) ?? Promise.resolve()).then(callback);
    this.tails.set(name, run.catch(() => undefined));
    return run;
  },
};

function install(overrides: Partial<CaptureInboxWiring> = {}) {
  let openers: Partial<PanelOpeners> = {};
  const flash = vi.fn();
  const wiring: CaptureInboxWiring = {
    createWorkspaceFile: vi.fn(async () => ({ applied: true })),
    sidebar: () => ({ folder: '/notes', loadFolder: vi.fn(async () => true) }),
    settings: () => ({ ...DEFAULT_SETTINGS }),
    saveSettings: vi.fn(async () => undefined),
    savedSearches: () => null,
    register: (added) => (openers = { ...openers, ...added }),
    flash,
    ...overrides,
  };
  installCaptureInbox(wiring);
  return { open: () => openers.openCapture!(), flash, wiring };
}

async function queueSearch(query: string): Promise<void> {
  (document.getElementById('capture-search-query') as HTMLInputElement).value = query;
  (document.querySelector('[data-form="search"]') as HTMLFormElement).requestSubmit();
  await vi.waitFor(() => expect(status()).toBe('Saved offline.'));
}

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal('navigator', Object.assign(Object.create(navigator), { locks }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

describe('the shell\'s capture inbox', () => {
  it('opens one inbox over local storage, however often it is asked', async () => {
    const { open } = install();
    await Promise.all([open(), open()]);
    await vi.waitFor(() => expect(status()).toBe('Ready offline. Nothing is sent automatically.'));
    expect(document.querySelectorAll('[role="dialog"]')).toHaveLength(1);
  });

  it('files a queued search in the knowledge tools and flashes only failures', async () => {
    const saveSearch = vi.fn(async () => undefined);
    const { open, flash } = install({ savedSearches: () => saveSearch });
    await open();
    await queueSearch('beans');
    document.querySelector<HTMLButtonElement>('.brin-capture-send')!.click();
    await vi.waitFor(() => expect(status()).toBe('1 queued item sent.'));
    expect(saveSearch).toHaveBeenCalledWith(expect.objectContaining({ name: 'beans', query: expect.objectContaining({ text: 'beans' }) }));
    expect(flash).not.toHaveBeenCalled();
  });

  it('keeps a search queued and says why while the knowledge tools are missing', async () => {
    const { open, flash } = install();
    await open();
    await queueSearch('beans');
    document.querySelector<HTMLButtonElement>('.brin-capture-send')!.click();
    await vi.waitFor(() => expect(flash).toHaveBeenCalledTimes(2));
    expect(flash.mock.calls).toEqual([
      ['0 items sent. 1 item remains queued. An item could not be sent.'],
      ['Saved searches need the knowledge tools, which could not be reached. The search stays queued.'],
    ]);
    expect(JSON.parse(localStorage.getItem('brindlemar.mobile-capture.v1')!).items).toHaveLength(1);
  });
});
