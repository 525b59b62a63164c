import { describe, expect, test } from 'vitest';
import { coherentStorage, type RevisionCounter } from './coherent-storage';

/** Two windows' views of one local storage: writes reach the other view only when `deliver` runs. */
function twoWindows() {
  const views = [new Map<string, string>(), new Map<string, string>()];
  const inFlight: Array<() => void> = [];
  const view = (own: number): Storage =>
    ({
      getItem: (key: string) => views[own].get(key) ?? null,
      setItem: (key: string, value: string) => {
        views[own].set(key, value);
        inFlight.push(() => views[1 - own].set(key, value));
      },
      removeItem: (key: string) => {
        views[own].delete(key);
        inFlight.push(() => views[1 - own].delete(key));
      },
    }) as unknown as Storage;
  const deliver = () => inFlight.splice(0).forEach((write) => write());
  return { view, deliver };
}

function sharedCounter(): RevisionCounter {
  const values = new Map<string, number>();
  return { read: async (key) => values.get(key) ?? 0, commit: async (key, value) => void values.set(key, value) };
}

describe('coherent storage', () => {
  test('a read waits for the other window’s committed write instead of answering the old text', async () => {
    const { view, deliver } = twoWindows();
    const revisions = sharedCounter();
    const first = coherentStorage(view(0), revisions, { pollMs: 1 });
    const second = coherentStorage(view(1), revisions, { pollMs: 1 });
    await first.setItem('queue', 'three notes');
    deliver();
    await first.setItem('queue', 'empty');
    const reading = second.getItem('queue');
    setTimeout(deliver, 20);
    expect(await reading).toBe('empty');
  });

  test('a write that never arrives holds a read back only for the wait', async () => {
    const { view } = twoWindows();
    const revisions = sharedCounter();
    await coherentStorage(view(0), revisions).setItem('queue', 'lost in transit');
    expect(await coherentStorage(view(1), revisions, { waitMs: 30, pollMs: 1 }).getItem('queue')).toBeNull();
  });

  test('without a committed counter every read and write goes straight through', async () => {
    const { view } = twoWindows();
    const failing: RevisionCounter = { read: () => Promise.reject(new Error('closed')), commit: () => Promise.reject(new Error('closed')) };
    const store = coherentStorage(view(0), failing, { waitMs: 0 });
    await store.setItem('queue', 'kept');
    expect(await store.getItem('queue')).toBe('kept');
    await store.removeItem('queue');
    expect(await store.getItem('queue')).toBeNull();
  });
});
