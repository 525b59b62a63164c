import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS } from '../settings/settings-store';
import type { ShellHost } from '../lifecycle/host-members';

// The reader module fails to load, as a broken chunk would.
vi.mock('../../editor', async (original) => ({
  ...(await original<typeof import('../../editor')>()),
  createLightReader: () => {
    throw new Error('chunk failed');
  },
}));

const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../index.html'), 'utf8');

beforeEach(() => {
  document.body.innerHTML = new DOMParser().parseFromString(page, 'text/html').body.innerHTML;
});

test('without a reader the waiting documents stay queued, while the close guard and drops are still installed', async () => {
  const { startApp } = await import('./start-app');
  const host = {
    isNative: true,
    getSettings: vi.fn(async () => ({ ...DEFAULT_SETTINGS, deviceId: 'device-1' })),
    setSettings: vi.fn(async (partial: object) => ({ ...DEFAULT_SETTINGS, ...partial })),
    readFile: vi.fn(),
    writeFile: vi.fn(),
    fileVersion: vi.fn(async () => ({ ok: false, error: 'none' })),
    setDocPath: vi.fn(async () => undefined),
    setDirty: vi.fn(async () => undefined),
    confirmDiscard: vi.fn(),
    registerCloseGuard: vi.fn(),
    onOpenPath: vi.fn(),
    onFileDrop: vi.fn(async () => undefined),
  } as unknown as ShellHost;
  const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  await startApp(host);
  expect(errors).toHaveBeenCalledWith('Start-up step "reading and editing" failed:', expect.any(Error));
  expect(host.onOpenPath).not.toHaveBeenCalled();
  expect(host.registerCloseGuard).toHaveBeenCalledTimes(1);
  expect(host.onFileDrop).toHaveBeenCalledTimes(1);
  expect(document.getElementById('title-name')?.textContent).toBe('Untitled');
});
