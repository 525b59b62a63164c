import { afterEach, expect, test, vi } from 'vitest';

vi.mock('./start/start-app', () => ({ startApp: vi.fn(async () => undefined) }));
vi.mock('./print/print-view', () => ({ startPrintView: vi.fn(async () => undefined) }));

afterEach(() => {
  history.replaceState(null, '', '/');
  vi.resetModules();
  vi.clearAllMocks();
});

test.each([
  ['#print', 'print view', 1, 0],
  ['#welcome', 'application', 0, 1],
  ['', 'application', 0, 1],
])('a page with the hash %j starts the %s', async (hash, _, printViews, apps) => {
  history.replaceState(null, '', `/index.html?printPayload=print-a-1${hash}`);
  await import('./main');
  const { startApp } = await import('./start/start-app');
  const { startPrintView } = await import('./print/print-view');
  expect(vi.mocked(startPrintView)).toHaveBeenCalledTimes(printViews);
  expect(vi.mocked(startApp)).toHaveBeenCalledTimes(apps);
  if (printViews) expect(vi.mocked(startPrintView).mock.calls[0][0]).toBe(window.brindlemar);
});
