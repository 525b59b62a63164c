import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { PRINT_FAILURES, createPrintMembers } from './print-window';

const PAYLOAD = { title: 'notes', article: '<h1>Plan</h1>' };

function makePrinting(native: boolean, options: { invoke?: (command: string, args?: Record<string, unknown>) => Promise<unknown>; popup?: Window | null; storage?: Storage | null } = {}) {
  localStorage.clear();
  const invoke = vi.fn(options.invoke ?? (async () => null));
  const openWindow = vi.fn(() => (options.popup === undefined ? ({ opener: window } as unknown as Window) : options.popup));
  const printPage = vi.fn();
  const members = createPrintMembers({
    native,
    transport: { invoke },
    storage: options.storage === undefined ? localStorage : options.storage,
    openWindow,
    pageUrl: () => 'https://light.example/app/index.html?lang=fr#welcome',
    printPage,
  });
  return { ...members, invoke, openWindow, printPage };
}

const storedKeys = () => Object.keys({ ...localStorage }).filter((key) => key.startsWith('brindlemar-print-payload:'));

beforeEach(async () => {
  await setInterfaceLanguage('en');
});

describe('opening a print window', () => {
  test('desktop: the payload is stored under the new window label and the shell creates the window', async () => {
    const { openPrintWindow, invoke } = makePrinting(true);
    await expect(openPrintWindow('notes — Print', PAYLOAD)).resolves.toBe(true);
    const [command, args] = invoke.mock.calls[0] as [string, Record<string, unknown>];
    expect(command).toBe('plugin:webview|create_webview_window');
    const label = String(args.label);
    expect(args).toEqual({
      label,
      url: `index.html?printPayload=${label}#print`,
      title: 'notes — Print',
      width: 820,
      height: 980,
    });
    expect(JSON.parse(localStorage.getItem(`brindlemar-print-payload:${label}`) ?? '')).toEqual(PAYLOAD);
  });

  test('desktop: without a title the window is "Brindlemar — Print"', async () => {
    const { openPrintWindow, invoke } = makePrinting(true);
    await openPrintWindow('', PAYLOAD);
    expect((invoke.mock.calls[0] as unknown[])[1]).toMatchObject({ title: 'Brindlemar — Print' });
  });

  test('browser: a pop-up named by the id on the page address, cut off from its opener', async () => {
    const popup = { opener: window } as unknown as Window;
    const { openPrintWindow, openWindow } = makePrinting(false, { popup });
    await expect(openPrintWindow('notes — Print', PAYLOAD)).resolves.toBe(true);
    const [url, name, features] = openWindow.mock.calls[0] as unknown as [string, string, string];
    expect(url).toBe(`https://light.example/app/index.html?lang=fr&printPayload=${name}#print`);
    expect(features).toBe('popup,width=820,height=980');
    expect(storedKeys()).toEqual([`brindlemar-print-payload:${name}`]);
    expect(popup.opener).toBeNull();
  });

  test.each([
    ['a blocked pop-up', false, { popup: null }, PRINT_FAILURES.popup],
    ['a desktop error', true, { invoke: async () => Promise.reject(new Error('a window labelled x already exists')) }, 'a window labelled x already exists'],
    ['a desktop error given as text', true, { invoke: async () => Promise.reject('window service unavailable') }, 'window service unavailable'],
  ])('%s fails with its reason and removes the payload', async (_, native, options, reason) => {
    const { openPrintWindow } = makePrinting(native, options);
    await expect(openPrintWindow('t', PAYLOAD)).rejects.toThrow(reason);
    expect(storedKeys()).toEqual([]);
  });

  test('storage that refuses the payload opens nothing', async () => {
    const full = { setItem: () => { throw new DOMException('full', 'QuotaExceededError'); }, removeItem: vi.fn() } as unknown as Storage;
    for (const storage of [full, null]) {
      const { openPrintWindow, invoke, openWindow } = makePrinting(true, { storage });
      await expect(openPrintWindow('t', PAYLOAD)).rejects.toThrow(PRINT_FAILURES.storage);
      expect(invoke).not.toHaveBeenCalled();
      expect(openWindow).not.toHaveBeenCalled();
    }
  });
});

describe('printing', () => {
  test('the desktop asks the shell first and falls back to the page when it declines; the browser prints at once', async () => {
    const desktop = makePrinting(true, { invoke: async () => Promise.reject('use window.print() fallback') });
    await desktop.print();
    expect(desktop.invoke).toHaveBeenCalledWith('print_page');
    expect(desktop.printPage).toHaveBeenCalledTimes(1);
    const browser = makePrinting(false);
    await browser.print();
    expect(browser.invoke).not.toHaveBeenCalled();
    expect(browser.printPage).toHaveBeenCalledTimes(1);
  });

  test('a failing print dialog is not reported', async () => {
    const { print, printPage } = makePrinting(false);
    printPage.mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(print()).resolves.toBeUndefined();
  });
});
