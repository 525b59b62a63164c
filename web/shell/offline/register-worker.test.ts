import { describe, expect, test, vi } from 'vitest';
import { cacheEveryPart, installOfflineWorker, registerOfflineWorker, warmingList, type OfflinePage } from './register-worker';

type Worker = { postMessage: ReturnType<typeof vi.fn>; listeners: (() => void)[] };
const worker = (): Worker => {
  const listeners: (() => void)[] = [];
  return { postMessage: vi.fn(), listeners, addEventListener: (_: string, listener: () => void) => listeners.push(listener) } as unknown as Worker;
};

const RESOURCES = ['http://127.0.0.1:5178/assets/index-1.js', 'https://fonts.example/a.woff2', 'http://127.0.0.1:5178/assets/index-1.js', '/assets/ui-messages-2.js'];

function fakePage(workers: { active?: Worker; waiting?: Worker; installing?: Worker } = {}, href = 'http://127.0.0.1:5178/light/?lang=de#top') {
  const containerListeners: Record<string, () => void> = {};
  const registration = { active: null, waiting: null, installing: null, ...workers, addEventListener: vi.fn() };
  const register = vi.fn(async () => registration);
  const page: OfflinePage = {
    location: { href },
    isSecureContext: true,
    navigator: {
      serviceWorker: { register, ready: Promise.resolve(registration), addEventListener: (type: string, listener: () => void) => (containerListeners[type] = listener) } as unknown as ServiceWorkerContainer,
    },
    performance: { getEntriesByType: () => RESOURCES.map((name) => ({ name })) },
  };
  return { page, register, containerListeners };
}

const EXPECTED_LIST = ['http://127.0.0.1:5178/light/?lang=de', 'http://127.0.0.1:5178/assets/index-1.js', 'http://127.0.0.1:5178/assets/ui-messages-2.js'];

test('the warming list is the page without its fragment, then its same-origin resources once each', () => {
  expect(warmingList(fakePage().page)).toEqual(EXPECTED_LIST);
});

describe('registration', () => {
  test('registers sw.js of the page folder with that scope, warms, and warms again after the catalogs loaded', async () => {
    const active = worker();
    const { page, register } = fakePage({ active });
    const preload = vi.fn(async () => expect(active.postMessage).toHaveBeenCalledTimes(1));
    await registerOfflineWorker(page, preload);
    expect(register).toHaveBeenCalledWith('http://127.0.0.1:5178/light/sw.js', { scope: '/light/', updateViaCache: 'none' });
    expect(preload).toHaveBeenCalledOnce();
    expect(active.postMessage.mock.calls).toEqual([[{ type: 'WARM_CACHE', urls: EXPECTED_LIST }], [{ type: 'WARM_CACHE', urls: EXPECTED_LIST }]]);
  });

  test.each([
    ['the active worker before the waiting one', { active: worker(), waiting: worker(), installing: worker() }, 'active'],
    ['the waiting worker before the installing one', { waiting: worker(), installing: worker() }, 'waiting'],
    ['the installing worker when it is the only one', { installing: worker() }, 'installing'],
  ] as const)('warming goes to %s', async (_, workers, chosen) => {
    await registerOfflineWorker(fakePage(workers).page, async () => undefined);
    for (const [name, each] of Object.entries(workers)) expect(each.postMessage.mock.calls.length > 0).toBe(name === chosen);
  });

  test('a same-origin resource that finishes after registration is warmed when it finishes', async () => {
    const active = worker();
    const { page } = fakePage({ active });
    let report: (names: string[]) => void = () => undefined;
    page.PerformanceObserver = class {
      constructor(callback: (list: { getEntries(): { name: string }[] }) => void) {
        report = (names) => callback({ getEntries: () => names.map((name) => ({ name })) });
      }
      observe = vi.fn();
    } as unknown as typeof PerformanceObserver;
    await registerOfflineWorker(page, async () => undefined);
    active.postMessage.mockClear();
    report(['/assets/editor-controller-9.js', 'https://fonts.example/b.woff2', '/assets/editor-controller-9.js']);
    report(['https://fonts.example/c.woff2']);
    expect(active.postMessage.mock.calls).toEqual([[{ type: 'WARM_CACHE', urls: ['http://127.0.0.1:5178/assets/editor-controller-9.js'] }]]);
  });

  test('a state change of the installing worker and the first change of controller warm again', async () => {
    const installing = worker();
    const { page, containerListeners } = fakePage({ installing });
    await registerOfflineWorker(page, async () => undefined);
    installing.listeners.forEach((listener) => listener());
    containerListeners.controllerchange();
    expect(installing.postMessage).toHaveBeenCalledTimes(4);
  });
});

describe('where the worker is never registered', () => {
  const windowLike = (extra: Record<string, unknown>) => {
    const { page, register } = fakePage({ active: worker() });
    return { page: { ...page, document: { readyState: 'complete' }, addEventListener: vi.fn(), ...extra } as unknown as OfflinePage & Window, register };
  };
  test.each([
    ['the desktop, which has shell internals', { __BRINDLEMAR_INTERNALS__: {} }],
    ['a page that is not a secure context', { isSecureContext: false }],
    ['a browser without service workers', { navigator: {} }],
  ])('%s', (_, extra) => {
    const { page, register } = windowLike(extra);
    installOfflineWorker(page);
    expect(register).not.toHaveBeenCalled();
    expect(page.addEventListener).not.toHaveBeenCalled();
  });

  test('the browser edition registers once the page has loaded', () => {
    const { page, register } = windowLike({ document: { readyState: 'loading' } });
    installOfflineWorker(page);
    expect(register).not.toHaveBeenCalled();
    expect(page.addEventListener).toHaveBeenCalledWith('load', expect.any(Function), { once: true });
  });
});

describe('caching every part', () => {
  const flush = () => new Promise((done) => setTimeout(done, 0));
  test('asks the ready worker to cache everything, and asks again when a new version takes over', async () => {
    const active = worker();
    const { page, containerListeners } = fakePage({ active });
    cacheEveryPart(page as OfflinePage & Window);
    await flush();
    expect(active.postMessage.mock.calls).toEqual([[{ type: 'CACHE_ALL' }]]);
    containerListeners.controllerchange();
    await flush();
    expect(active.postMessage).toHaveBeenCalledTimes(2);
  });

  test('the desktop asks nothing', async () => {
    const active = worker();
    const { page } = fakePage({ active });
    cacheEveryPart({ ...page, __BRINDLEMAR_INTERNALS__: {} } as unknown as OfflinePage & Window);
    await flush();
    expect(active.postMessage).not.toHaveBeenCalled();
  });
});
