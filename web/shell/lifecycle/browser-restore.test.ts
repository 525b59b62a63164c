import { describe, expect, it, vi } from 'vitest';
import { temporaryDocuments } from '../document/temporary-documents';
import { browserContinuation, storedBrowserDocument } from '../host/browser-continuation';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';
import { lifecycleFixture } from './lifecycle-fixture';
import type { LifecycleHost } from './ports';

const LAST = 'web:/Browser Library/Drafts/Plan.md';
type StartupRead = Awaited<ReturnType<NonNullable<LifecycleHost['readFileForStartup']>>>;

function startup(read: StartupRead, settings: Partial<AppSettings> = { browserLastDocument: LAST, browserLastPrivateDocument: LAST }) {
  const fx = lifecycleFixture({ browser: true, settings });
  const readFileForStartup = vi.fn(async () => read);
  (fx.host as LifecycleHost).readFileForStartup = readFileForStartup;
  return { ...fx, readFileForStartup };
}

describe('the first document of a browser visit', () => {
  it('reopens the last document, marked temporary when it lives in memory', async () => {
    const fx = startup({ ok: true, content: '# Plan', storage: 'memory' });
    await fx.lifecycle.restoreStartupDocument();
    expect(fx.readFileForStartup).toHaveBeenCalledWith(LAST);
    expect([fx.lifecycle.state.path, fx.editor.text]).toEqual([LAST, '# Plan']);
    expect(temporaryDocuments.has(LAST)).toBe(true);
    expect(fx.flashes).toEqual([]);
    temporaryDocuments.protect(LAST);
  });

  it('waits for access again: welcome document, continuation kept, reopen button, notice', async () => {
    const fx = startup({ ok: false, error: 'File access was not granted.', needsPermission: true });
    await fx.lifecycle.restoreStartupDocument();
    expect([fx.lifecycle.state.path, fx.editor.text]).toEqual([null, '# Welcome']);
    expect(fx.host.setDocPath).toHaveBeenLastCalledWith(null, { preserveBrowserContinuation: true });
    expect(fx.chrome.showReopenButton).toHaveBeenLastCalledWith(true);
    expect(fx.flashes).toEqual(['workflow.previousNeedsAccess']);
    expect(fx.host.setSettings).not.toHaveBeenCalled();

    // The reopen button opens it once access is granted, and goes away.
    fx.files.set(LAST, { content: '# Plan', modified: 1 });
    expect(await fx.lifecycle.reopenPreviousDocument()).toBe(true);
    expect(fx.lifecycle.state.path).toBe(LAST);
    expect(fx.chrome.showReopenButton).toHaveBeenLastCalledWith(false);
  });

  it('a refused reopen says access was not restored', async () => {
    const fx = startup({ ok: false, error: 'File access was not granted.', needsPermission: true });
    await fx.lifecycle.restoreStartupDocument();
    expect(await fx.lifecycle.reopenPreviousDocument()).toBe(false);
    expect(fx.flashes.at(-1)).toMatch(/^workflow\.accessNotRestored/);
  });

  it('forgets a document that is gone', async () => {
    const fx = startup({ ok: false, error: 'The browser file handle is no longer available.' });
    await fx.lifecycle.restoreStartupDocument();
    expect(fx.host.setSettings).toHaveBeenCalledWith({ browserLastDocument: null, browserLastPrivateDocument: null });
    expect(fx.flashes).toEqual(['workflow.previousUnavailable']);
    expect(fx.host.setDocPath).toHaveBeenLastCalledWith(null, { preserveBrowserContinuation: true });
  });

  // The page takes commands before its first document is loaded.
  it.each([
    ['no document from a last visit', {}, null, '# Welcome'],
    ['the last visit left one', { browserLastDocument: LAST, browserLastPrivateDocument: LAST }, { ok: true as const, content: '# Plan' }, '# Plan'],
    ['the last visit left one that is gone', { browserLastDocument: LAST, browserLastPrivateDocument: LAST }, { ok: false as const, error: 'The browser file handle is no longer available.' }, '# Welcome'],
  ])('a draft made while start-up runs stays the document to reopen: %s', async (_, settings, read, shown) => {
    const fx = startup(read ?? { ok: false, error: 'unused' }, settings);
    // The stored record as the host keeps it; start-up read its settings before the draft was made.
    let stored: Partial<AppSettings> = { ...settings };
    const host = fx.host as LifecycleHost;
    host.getSettings = vi.fn(async () => ({ ...DEFAULT_SETTINGS, ...stored }));
    host.setSettings = vi.fn(async (partial: Partial<AppSettings>) => ({ ...DEFAULT_SETTINGS, ...(stored = { ...stored, ...partial }) }));
    host.setDocPath = vi.fn(async (path: string | null, options?: { preserveBrowserContinuation?: boolean }) => {
      if (!options?.preserveBrowserContinuation) stored = { ...stored, ...browserContinuation(path) };
    });
    const draft = 'web:/Browser Library/Drafts/Idea.md';
    const makeDraft = () => void (stored = { ...stored, ...browserContinuation(draft) });
    // The draft comes while the last document is read, or before start-up where there is none to read.
    if (read) {
      fx.readFileForStartup.mockImplementation(async () => {
        makeDraft();
        return read;
      });
    } else {
      makeDraft();
    }
    await fx.lifecycle.restoreStartupDocument();
    expect(fx.editor.text).toBe(shown);
    expect(storedBrowserDocument(stored)).toBe(draft);
  });

  it('the desktop always starts with the welcome document', async () => {
    const fx = lifecycleFixture({ settings: { browserLastDocument: LAST } });
    await fx.lifecycle.restoreStartupDocument();
    expect([fx.lifecycle.state.path, fx.editor.text]).toEqual([null, '# Welcome']);
    expect(fx.host.readFile).not.toHaveBeenCalled();
  });
});
