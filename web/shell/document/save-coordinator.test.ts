import { describe, expect, test, vi } from 'vitest';
import { deferred } from '../../core/testing/deferred';
import { createBrowserSaveCoordinator } from './browser-save-coordinator';
import type { DocumentSnapshot } from './document-state';
import { createSaveCoordinator, type PersistResult, type SaveOutcome } from './save-coordinator';

const snapshot = (generation: number, path: string | null): DocumentSnapshot => ({
  generation, path, markdown: 'text', savedMarkdown: '', diskVersion: null, dirty: true,
});

/** A document whose state the test changes while a save is being written. */
function fixture(initial: DocumentSnapshot | null) {
  let state = initial;
  const write = deferred<PersistResult>();
  return {
    setState: (next: DocumentSnapshot | null) => (state = next),
    write,
    current: () => state,
    persist: vi.fn(() => write.promise),
    commit: vi.fn(),
    onPendingChange: vi.fn(),
  };
}

type Fixture = ReturnType<typeof fixture>;
type Make = (doc: Fixture) => { request(request: { generation?: number }): Promise<SaveOutcome>; whenIdle(): Promise<void> };
const desktop: Make = (doc) => createSaveCoordinator(doc);
const browser: Make = (doc) => createBrowserSaveCoordinator(doc);

describe.each([
  ['desktop', desktop],
  ['browser', browser],
])('%s save coordinator', (_, create) => {
  test('a save superseded by another document answers ok and stale, and commits nothing', async () => {
    const doc = fixture(snapshot(1, '/a.md'));
    const saves = create(doc);
    const outcome = saves.request({ generation: 1 });
    await vi.waitFor(() => expect(doc.persist).toHaveBeenCalled());
    doc.setState(snapshot(2, '/b.md'));
    doc.write.resolve({ ok: true });
    await expect(outcome).resolves.toEqual({ ok: true, stale: true, result: { ok: true } });
    expect(doc.commit).not.toHaveBeenCalled();
  });

  test('a save of the current document commits and reports pending 1 then 0', async () => {
    const doc = fixture(snapshot(1, '/a.md'));
    const saves = create(doc);
    const outcome = saves.request({ generation: 1 });
    doc.write.resolve({ ok: true, path: '/a.md' });
    await expect(outcome).resolves.toEqual({ ok: true, stale: false, result: { ok: true, path: '/a.md' } });
    expect(doc.commit).toHaveBeenCalledWith(expect.objectContaining({ snapshot: snapshot(1, '/a.md'), result: { ok: true, path: '/a.md' } }));
    expect(doc.onPendingChange.mock.calls).toEqual([[1], [0]]);
  });

  test('a refused write answers ok false with its result', async () => {
    const doc = fixture(snapshot(1, '/a.md'));
    const outcome = create(doc).request({ generation: 1 });
    doc.write.resolve({ ok: false, error: 'disk full' });
    await expect(outcome).resolves.toEqual({ ok: false, stale: false, result: { ok: false, error: 'disk full' } });
    expect(doc.commit).not.toHaveBeenCalled();
  });

  test('a request for another generation, or with no document, is stale without writing', async () => {
    const doc = fixture(snapshot(2, '/a.md'));
    const saves = create(doc);
    await expect(saves.request({ generation: 1 })).resolves.toEqual({ ok: false, stale: true });
    doc.setState(null);
    await expect(saves.request({ generation: 2 })).resolves.toEqual({ ok: false, stale: true });
    expect(doc.persist).not.toHaveBeenCalled();
  });

  test('a throwing persist rejects its own request; the next one still runs', async () => {
    const doc = fixture(snapshot(1, '/a.md'));
    doc.persist.mockImplementationOnce(() => Promise.reject(new Error('crashed')));
    const saves = create(doc);
    const first = saves.request({ generation: 1 });
    const second = saves.request({ generation: 1 });
    doc.write.resolve({ ok: true });
    await expect(first).rejects.toThrow('crashed');
    await expect(second).resolves.toMatchObject({ ok: true, stale: false });
    await expect(saves.whenIdle()).resolves.toBeUndefined();
  });

  test('missing callbacks are refused', () => {
    expect(() => create({ current: () => null } as never)).toThrow(TypeError);
  });
});

describe('where the two coordinators differ', () => {
  test('a request without a generation: the desktop saves, the browser answers stale', async () => {
    const onDesktop = fixture(snapshot(1, '/a.md'));
    onDesktop.write.resolve({ ok: true });
    await expect(desktop(onDesktop).request({})).resolves.toMatchObject({ ok: true, stale: false });
    const inBrowser = fixture(snapshot(1, 'web:/a.md'));
    await expect(browser(inBrowser).request({})).resolves.toEqual({ ok: false, stale: true });
  });

  test('after a save-as to B that the shell already shows, the desktop commits and the browser does not', async () => {
    for (const [create, committed] of [[desktop, true], [browser, false]] as const) {
      const doc = fixture(snapshot(1, '/a.md'));
      const outcome = create(doc).request({ generation: 1 });
      await vi.waitFor(() => expect(doc.persist).toHaveBeenCalled());
      doc.setState(snapshot(1, '/b.md'));
      doc.write.resolve({ ok: true, path: '/b.md' });
      await expect(outcome).resolves.toMatchObject({ ok: true, stale: !committed });
      expect(doc.commit).toHaveBeenCalledTimes(committed ? 1 : 0);
    }
  });
});
