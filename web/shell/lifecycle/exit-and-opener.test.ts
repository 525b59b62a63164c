import { describe, expect, test, vi } from 'vitest';
import type { Choice } from '../choice-modal/choice-modal';
import type { HostTransport } from '../host/transport';
import { deferred } from '../../core/testing/deferred';
import { startDocumentOpener } from './document-opener';
import { createExitPrompt } from './exit-prompt';
import { OPEN_RELATIVE_PATH_EVENT } from './files/document-links';
import { settle } from './lifecycle-fixture';

/** A fake shell transport: commands answered by `answers`, events delivered by `emit`. */
function fakeTransport(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const listeners = new Map<string, ((event: { event: string; id: number; payload: unknown }) => void)[]>();
  const transport = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => answers[command]?.(args) ?? null),
    listen: vi.fn(async (event: string, handler: (event: { event: string; id: number; payload: unknown }) => void) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => undefined;
    }),
  } satisfies HostTransport;
  const emit = (event: string) => listeners.get(event)?.forEach((handler) => handler({ event, id: 1, payload: null }));
  return { transport, emit };
}

describe('exit prompt', () => {
  const setup = (answer: Choice, guard: { dirty: boolean; save?: () => Promise<unknown> }) => {
    const { transport, emit } = fakeTransport({ app_exit_renderer_ready: () => false });
    const modal = deferred<Choice>();
    const showChoice = vi.fn(() => modal.promise);
    const exit = createExitPrompt({ transport, onCloseRequested: async () => undefined, showChoice, message: (key) => key });
    exit.registerCloseGuard({ isDirty: () => guard.dirty, save: guard.save ?? (async () => true) });
    return { exit, transport, emit, showChoice, answer: () => modal.resolve(answer) };
  };
  const resolutions = (transport: ReturnType<typeof fakeTransport>['transport']) =>
    transport.invoke.mock.calls.filter(([command]) => command === 'resolve_app_exit').map(([, args]) => args);

  test('close, quit and an exit request during one prompt share it: one modal, one answer', async () => {
    const run = setup('discard', { dirty: true });
    await settle();
    const first = run.exit.runExitPrompt();
    const second = run.exit.requestQuit();
    run.emit('app-exit-requested');
    run.answer();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    await settle();
    expect(run.showChoice).toHaveBeenCalledTimes(1);
    expect(resolutions(run.transport)).toEqual([{ approved: true }]);
  });

  test('a clean document exits without a modal', async () => {
    const run = setup('cancel', { dirty: false });
    expect(await run.exit.requestQuit()).toBe(true);
    expect(run.showChoice).not.toHaveBeenCalled();
    expect(resolutions(run.transport)).toEqual([{ approved: true }]);
  });

  test.each<[string, Choice, { saved: boolean; dirtyAfter: boolean }, boolean]>([
    ['Cancel keeps the program running', 'cancel', { saved: true, dirtyAfter: false }, false],
    ['Save that succeeds exits', 'save', { saved: true, dirtyAfter: false }, true],
    ['Save that fails keeps running', 'save', { saved: false, dirtyAfter: true }, false],
    ['Save that leaves newer edits keeps running', 'save', { saved: true, dirtyAfter: true }, false],
  ])('%s', async (_name, answer, { saved, dirtyAfter }, approved) => {
    const guard = { dirty: true, save: async () => ((guard.dirty = dirtyAfter), saved) };
    const run = setup(answer, guard);
    const prompt = run.exit.runExitPrompt();
    run.answer();
    expect(await prompt).toBe(approved);
    expect(resolutions(run.transport)).toEqual([{ approved }]);
  });

  test('the question for a page that leaves a close unanswered is worded before the close listener, and again in each new language', async () => {
    const { transport } = fakeTransport({ app_exit_renderer_ready: () => false });
    let language = 'en';
    let languageChanged = () => undefined as void;
    const onCloseRequested = vi.fn(async () => undefined);
    const exit = createExitPrompt({
      transport,
      onCloseRequested,
      showChoice: async () => 'cancel',
      message: (key) => `${language}:${key}`,
      onLanguageChange: (listener) => void (languageChanged = listener),
    });
    const guard = { isDirty: () => false, save: async () => true };
    exit.registerCloseGuard(guard);
    exit.registerCloseGuard(guard);
    language = 'de';
    languageChanged();
    const worded = transport.invoke.mock.calls.filter(([command]) => command === 'plugin:window|set_close_fallback');
    expect(worded.map(([, texts]) => texts)).toEqual(
      ['en', 'de'].map((lang) => ({
        message: `${lang}:workflow.pageSilentTitle`,
        detail: `${lang}:workflow.pageSilentQuestion`,
        wait: `${lang}:workflow.pageSilentWait`,
        close: `${lang}:workflow.pageSilentClose`,
      })),
    );
    const firstWording = transport.invoke.mock.invocationCallOrder[transport.invoke.mock.calls.findIndex(([command]) => command === 'plugin:window|set_close_fallback')];
    expect(firstWording).toBeLessThan(onCloseRequested.mock.invocationCallOrder[0]);
  });
});

describe('document opener', () => {
  test('documents waiting at start open in order; a failed open does not stop the next', async () => {
    const { transport } = fakeTransport({ take_pending_open: () => ['/a.md', '/b.md', '/c.md'] });
    const opened: string[] = [];
    const opener = startDocumentOpener(transport, async (path) => {
      opened.push(path);
      if (path === '/b.md') throw new Error('unreadable');
      return true;
    });
    await opener.ready;
    await opener.whenIdle();
    expect(opened).toEqual(['/a.md', '/b.md', '/c.md']);
    expect(transport.listen.mock.invocationCallOrder[0]).toBeLessThan(transport.invoke.mock.invocationCallOrder[0]);
  });

  test('it listens at once but takes and opens nothing until told to open, and nothing at all when told not to', async () => {
    for (const open of [true, false]) {
      const queued = ['/a.md'];
      const { transport, emit } = fakeTransport({ take_pending_open: () => queued.splice(0) });
      const opened: string[] = [];
      const opening = deferred<boolean>();
      const opener = startDocumentOpener(transport, async (path) => opened.push(path), undefined, opening.promise);
      await settle();
      emit('open-pending');
      window.dispatchEvent(new CustomEvent(OPEN_RELATIVE_PATH_EVENT, { detail: '/linked.md' }));
      await settle();
      expect(transport.listen).toHaveBeenCalledWith('open-pending', expect.any(Function));
      expect(transport.invoke).not.toHaveBeenCalled();
      opening.resolve(open);
      await opener.whenIdle();
      expect(transport.invoke.mock.calls.length > 0).toBe(open);
      expect(opened.sort()).toEqual(open ? ['/a.md', '/linked.md'] : []);
    }
  });

  test('a hand-over announced later is drained; links in the document are opened through the same queue', async () => {
    let queued: string[] = [];
    const { transport, emit } = fakeTransport({ take_pending_open: () => queued.splice(0) });
    const opened: string[] = [];
    const opener = startDocumentOpener(transport, async (path) => opened.push(path));
    await opener.ready;
    queued = ['/later.md'];
    emit('open-pending');
    emit('open-pending');
    window.dispatchEvent(new CustomEvent(OPEN_RELATIVE_PATH_EVENT, { detail: '/linked.md' }));
    await settle();
    await opener.whenIdle();
    expect(opened.sort()).toEqual(['/later.md', '/linked.md']);
  });
});
