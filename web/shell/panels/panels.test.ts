import { describe, expect, it, vi } from 'vitest';
import { closeDocumentPanels, closeOnDocumentLoad, createPanelSlot } from './index';

describe('panel slot', () => {
  it('creates the panel once for openings that arrive during its creation', async () => {
    let finish!: (panel: { id: number }) => void;
    const create = vi.fn(() => new Promise<{ id: number }>((resolve) => (finish = resolve)));
    const slot = createPanelSlot(create);
    const first = slot.get();
    const second = slot.get();
    expect(slot.current()).toBeNull();
    finish({ id: 1 });
    expect(await first).toBe(await second);
    expect(await slot.get()).toBe(await first);
    expect(slot.current()).toEqual({ id: 1 });
    expect(create).toHaveBeenCalledTimes(1);
  });

  it('empties the slot after a failed creation so the next opening tries again', async () => {
    const create = vi.fn().mockRejectedValueOnce(new Error('module failed to load')).mockResolvedValueOnce('panel');
    const slot = createPanelSlot<string>(create);
    await expect(slot.get()).rejects.toThrow('module failed to load');
    expect(slot.current()).toBeNull();
    await expect(slot.get()).resolves.toBe('panel');
    expect(create).toHaveBeenCalledTimes(2);
  });
});

describe('closing panels on document load', () => {
  it('closes every registered panel, even when one of them throws, until it is unregistered', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = vi.fn(() => {
      throw new Error('already gone');
    });
    const second = vi.fn();
    const stopFirst = closeOnDocumentLoad(first);
    const stopSecond = closeOnDocumentLoad(second);
    closeDocumentPanels();
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalled();
    stopFirst();
    closeDocumentPanels();
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
    stopSecond();
    errors.mockRestore();
  });
});
