import { describe, expect, test, vi } from 'vitest';
import { createLastingStorage } from './lasting-storage';

describe('lasting storage', () => {
  test.each([
    ['kept before', { persisted: async () => true, persist: async () => false }, 'granted', 0],
    ['granted now', { persisted: async () => false, persist: async () => true }, 'granted', 1],
    ['refused', { persisted: async () => false, persist: async () => false }, 'refused', 1],
    ['refused by throwing', { persist: async (): Promise<boolean> => Promise.reject(new Error('no')) }, 'refused', 1],
    ['not offered', {}, 'refused', 0],
  ])('%s', async (_, manager, state, asked) => {
    const persist = 'persist' in manager ? vi.fn(manager.persist) : undefined;
    const lasting = createLastingStorage({ ...manager, ...(persist ? { persist } : {}) });
    expect(await lasting.state()).toBe('unasked');
    await Promise.all([lasting.ask(), lasting.ask()]);
    await lasting.ask();
    expect(await lasting.state()).toBe(state);
    expect(persist?.mock.calls.length ?? 0).toBe(asked);
  });

  test('the state waits for an answer on its way', async () => {
    let answer!: (kept: boolean) => void;
    const pending = new Promise<boolean>((done) => (answer = done));
    const lasting = createLastingStorage({ persist: () => pending });
    void lasting.ask();
    const state = lasting.state();
    answer(false);
    expect(await state).toBe('refused');
  });
});
