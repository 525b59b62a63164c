// The test page of files that run in a window of their own inside a worker
// that stays up (Vitest's VM pools): jsdom's window, whose timers stop when
// its file ends, as closing it stops them, but which is closed only a moment
// later. Work a file started and did not wait for (an action still loading
// the editor's modules, a reply landing after the last check) then ends in a
// page still whole, instead of failing the run with an error from no test.
import { builtinEnvironments, type Environment } from 'vitest/environments';

const CLOSE_AFTER_MS = 10_000;
const jsdom = builtinEnvironments.jsdom;

/** Keeps the handle of every timer and frame callback `page` is asked for; the returned function cancels those still due. */
function trackTimers(page: Window): () => void {
  const timers = new Set<number>();
  const frames = new Set<number>();
  const { setTimeout: later, setInterval: every, clearTimeout: cancel, requestAnimationFrame: frame, cancelAnimationFrame: cancelFrame } = page;
  const kept = (handles: Set<number>, handle: number) => (handles.add(handle), handle);
  page.setTimeout = ((...args: Parameters<typeof later>) => kept(timers, later(...args))) as typeof later;
  page.setInterval = ((...args: Parameters<typeof every>) => kept(timers, every(...args))) as typeof every;
  page.requestAnimationFrame = (callback) => kept(frames, frame(callback));
  return () => {
    for (const handle of timers) cancel(handle);
    for (const handle of frames) cancelFrame(handle);
  };
}

export default {
  ...jsdom,
  name: 'jsdom-window',
  async setupVM(options) {
    const window = await jsdom.setupVM!(options);
    const stopTimers = trackTimers(window.getVmContext() as unknown as Window);
    return {
      getVmContext: () => window.getVmContext(),
      teardown() {
        stopTimers();
        setTimeout(() => void window.teardown(), CLOSE_AFTER_MS).unref();
      },
    };
  },
} satisfies Environment;
