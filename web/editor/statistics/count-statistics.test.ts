// A long text is counted by the worker (a stand-in answering as the real one
// does); a count overtaken by a newer text answers null.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { documentStatistics } from './document-statistics';

class StandInWorker {
  static asked = 0;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage({ id, body }: { id: number; body: string }) {
    StandInWorker.asked += 1;
    queueMicrotask(() => this.onmessage?.({ data: { id, body: documentStatistics(body) } }));
  }
  terminate() {}
}

beforeEach(() => {
  vi.resetModules();
  StandInWorker.asked = 0;
  vi.stubGlobal('Worker', StandInWorker);
});
afterEach(() => vi.unstubAllGlobals());

test('a long text is counted away from the page; a short one at once; a stale count is dropped', async () => {
  const { countStatistics } = await import('./count-statistics');
  const long = 'Plain words in a line [x](y) here\n\n'.repeat(7_000);
  expect(await countStatistics(long, () => false)).toEqual(documentStatistics(long));
  expect(StandInWorker.asked).toBe(1);
  expect(countStatistics('two words', () => false)).toEqual(documentStatistics('two words'));
  expect(StandInWorker.asked).toBe(1);
  expect(await countStatistics(long, () => true)).toBeNull();
});
