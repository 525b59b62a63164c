import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { atIdleMoment } from './idle-moment';

beforeEach(() => {
  // jsdom has no idle callbacks, as WebKitGTK.
  expect(typeof requestIdleCallback).toBe('undefined');
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'performance'] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

test('without idle callbacks, the work runs once, in a task after the next frame', () => {
  const go = vi.fn();
  const queued = vi.fn();
  atIdleMoment(go, 50);
  setTimeout(queued, 0);
  vi.advanceTimersByTime(1);
  // A task queued meanwhile goes first.
  expect(queued).toHaveBeenCalled();
  expect(go).not.toHaveBeenCalled();
  vi.advanceTimersByTime(16);
  expect(go).toHaveBeenCalledOnce();
  vi.advanceTimersByTime(100);
  expect(go).toHaveBeenCalledOnce();
});

test('in a page that draws no frames, the work runs once the time-out passes', () => {
  vi.stubGlobal('requestAnimationFrame', () => 0);
  const go = vi.fn();
  atIdleMoment(go, 50);
  vi.advanceTimersByTime(49);
  expect(go).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(go).toHaveBeenCalledOnce();
});
