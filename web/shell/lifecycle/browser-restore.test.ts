import { describe, expect, it, vi } from 'vitest';
import { temporaryDocuments } from '../document/temporary-documents';
import { lifecycleFixture } from './lifecycle-fixture';
import type { LifecycleHost } from './ports';

const LAST = 'web:/Browser Library/Drafts/Plan.md';
type StartupRead = Awaited<ReturnType<NonNullable<LifecycleHost['readFileForStartup']>>>;

function startup(read: StartupRead, settings = { browserLastDocument: LAST, browserLastPrivateDocument: LAST }) {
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
    expect(fx.host.setDocPath).toHaveBeenLastCalledWith(null, { preserveBrowserContinuation: false });
  });

  it('the desktop always starts with the welcome document', async () => {
    const fx = lifecycleFixture({ settings: { browserLastDocument: LAST } });
    await fx.lifecycle.restoreStartupDocument();
    expect([fx.lifecycle.state.path, fx.editor.text]).toEqual([null, '# Welcome']);
    expect(fx.host.readFile).not.toHaveBeenCalled();
  });
});
