import { describe, expect, test } from 'vitest';
import { answer, cacheAll, dropOldCaches, installCache, warmCache, type WorkerContext } from './worker-handlers';

const SCOPE = 'http://127.0.0.1:5178/';

type Reply = number | 'offline';

/** Caches and a network that answers from `replies` (address → status, or no connection); unknown addresses are 404s. */
function fakeWorker(replies: Record<string, Reply> = {}, cached: Record<string, Record<string, string>> = {}) {
  const stores = new Map<string, Map<string, Response>>(
    Object.entries(cached).map(([name, entries]) => [name, new Map(Object.entries(entries).map(([url, body]) => [url, new Response(body)]))]),
  );
  const fetched: { url: string; init?: RequestInit; cacheMode?: string }[] = [];
  const key = (request: RequestInfo | URL) => (typeof request === 'string' ? request : request instanceof URL ? request.href : request.url);
  const fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = key(input);
    fetched.push({ url, init, cacheMode: input instanceof Request ? input.cache : undefined });
    const reply = replies[url] ?? 404;
    if (reply === 'offline') throw new TypeError('Failed to fetch');
    return new Response(reply === 204 ? null : `network ${url}`, { status: reply });
  };
  const open = (name: string) => {
    const store = stores.get(name) ?? new Map<string, Response>();
    stores.set(name, store);
    const cache = {
      match: async (request: RequestInfo | URL) => store.get(key(request))?.clone(),
      put: async (request: RequestInfo | URL, response: Response) => void store.set(key(request), response),
      add: async (request: RequestInfo) => cache.addAll([request]),
      addAll: async (requests: RequestInfo[]) => {
        const responses = await Promise.all(requests.map((request) => fetch(request)));
        if (responses.some((response) => !response.ok)) throw new TypeError('Request failed');
        responses.forEach((response, index) => store.set(key(requests[index]), response));
      },
    };
    return cache as unknown as Cache;
  };
  const caches = {
    open: async (name: string) => open(name),
    keys: async () => [...stores.keys()],
    delete: async (name: string) => stores.delete(name),
  } as unknown as CacheStorage;
  const context = (extra: Partial<WorkerContext> = {}): WorkerContext => ({ caches, fetch, scope: SCOPE, revision: 'r1', ...extra });
  const stored = (name = 'brindlemar-shell-r1') => [...(stores.get(name)?.keys() ?? [])].sort();
  const text = async (name: string, url: string) => stores.get(name)?.get(url)?.clone().text();
  return { context, fetched, stores, stored, text };
}

const request = (url: string, init: { method?: string; mode?: string; destination?: string } = {}) =>
  ({ url, method: init.method ?? 'GET', mode: init.mode ?? 'cors', destination: init.destination ?? '' }) as unknown as Request;

describe('install', () => {
  test('a failing shell entry is skipped, the offline list is stored, and nothing comes from the HTTP cache', async () => {
    const worker = fakeWorker({ [SCOPE]: 200, [`${SCOPE}index.html`]: 200, [`${SCOPE}manifest.webmanifest`]: 200, [`${SCOPE}mark.svg`]: 200, [`${SCOPE}assets/a-1.js`]: 200 });
    await installCache(worker.context({ offlineAssets: ['./assets/a-1.js'] }));
    expect(worker.stored()).toEqual([SCOPE, `${SCOPE}assets/a-1.js`, `${SCOPE}index.html`, `${SCOPE}manifest.webmanifest`, `${SCOPE}mark.svg`]);
    expect(new Set(worker.fetched.map((entry) => entry.cacheMode))).toEqual(new Set(['reload']));
  });

  test('one missing offline entry fails the install and stores none of the list', async () => {
    const worker = fakeWorker({ [SCOPE]: 200, [`${SCOPE}assets/a-1.js`]: 200 });
    await expect(installCache(worker.context({ offlineAssets: ['./assets/a-1.js', './assets/gone-2.js'] }))).rejects.toThrow();
    expect(worker.stored()).toEqual([SCOPE]);
  });

  test('without a revision the cache is the development one and there is no offline list', async () => {
    const worker = fakeWorker({ [SCOPE]: 200 });
    await installCache(worker.context({ revision: undefined }));
    expect(worker.stored('brindlemar-shell-dev')).toEqual([SCOPE]);
  });
});

test('activation deletes only the other versions of the shell cache', async () => {
  const worker = fakeWorker({}, { 'brindlemar-shell-r0': {}, 'brindlemar-shell-r1': {}, 'brindlemar-shell-dev': {}, 'user-pictures': {} });
  await dropOldCaches(worker.context());
  expect([...worker.stores.keys()].sort()).toEqual(['brindlemar-shell-r1', 'user-pictures']);
});

describe('warming', () => {
  test('fetches the first 80 addresses of its own origin and stores the successful ones', async () => {
    const urls = Array.from({ length: 120 }, (_, index) => (index % 10 === 0 ? `https://elsewhere.example/${index}.js` : `./assets/${index}.js`));
    const replies = Object.fromEntries(urls.map((url, index) => [new URL(url, SCOPE).href, index === 1 ? 500 : index === 2 ? ('offline' as const) : 200]));
    const worker = fakeWorker(replies);
    await warmCache(worker.context(), { type: 'WARM_CACHE', urls });
    expect(worker.fetched).toHaveLength(72);
    expect(worker.fetched.every((entry) => entry.url.startsWith(SCOPE) && entry.init?.credentials === 'same-origin')).toBe(true);
    expect(worker.fetched.at(-1)?.url).toBe(`${SCOPE}assets/79.js`);
    expect(worker.stored()).toHaveLength(70);
    expect(worker.stored()).not.toContain(`${SCOPE}assets/1.js`);
  });

  test.each([
    ['no list', { type: 'WARM_CACHE' }],
    ['a list that is not one', { type: 'WARM_CACHE', urls: './a.js' }],
    ['another type', { type: 'SKIP', urls: ['./a.js'] }],
    ['no object', 'WARM_CACHE'],
  ])('a message with %s is ignored', async (_, message) => {
    const worker = fakeWorker({ [`${SCOPE}a.js`]: 200 });
    await warmCache(worker.context(), message);
    expect(worker.fetched).toEqual([]);
  });
});

describe('caching every part of the build', () => {
  const parts = ['./index.html', './assets/katex-1.js', './assets/mermaid-2.js', './assets/theme-studio-3.js', './assets/gone-4.js', './assets/offline-5.js'];
  const replies = () => ({
    ...Object.fromEntries(parts.map((part) => [new URL(part, SCOPE).href, 200 as Reply])),
    [`${SCOPE}assets/gone-4.js`]: 404 as Reply,
    [`${SCOPE}assets/offline-5.js`]: 'offline' as Reply,
  });

  test('stores each file not cached yet, skips the cached ones, and leaves failures for the next request', async () => {
    const worker = fakeWorker(replies(), { 'brindlemar-shell-r1': { [`${SCOPE}index.html`]: 'cached index' } });
    const context = worker.context({ allAssets: parts });
    await cacheAll(context, { type: 'CACHE_ALL' });
    expect(worker.stored()).toEqual([`${SCOPE}assets/katex-1.js`, `${SCOPE}assets/mermaid-2.js`, `${SCOPE}assets/theme-studio-3.js`, `${SCOPE}index.html`]);
    expect(await worker.text('brindlemar-shell-r1', `${SCOPE}index.html`)).toBe('cached index');
    expect(worker.fetched.every((entry) => entry.init?.credentials === 'same-origin')).toBe(true);

    worker.fetched.length = 0;
    await cacheAll(context, { type: 'CACHE_ALL' });
    expect(worker.fetched.map((entry) => entry.url).sort()).toEqual([`${SCOPE}assets/gone-4.js`, `${SCOPE}assets/offline-5.js`]);
  });

  test('a second request while a run is under way joins it: no file is fetched twice', async () => {
    const worker = fakeWorker(replies());
    const context = worker.context({ allAssets: parts });
    await Promise.all([cacheAll(context, { type: 'CACHE_ALL' }), cacheAll(context, { type: 'CACHE_ALL' })]);
    expect(worker.fetched).toHaveLength(parts.length);
  });

  test.each([
    ['another message', { type: 'WARM_CACHE', urls: parts }, parts],
    ['a build without the list', { type: 'CACHE_ALL' }, undefined],
  ])('%s caches nothing of the build', async (_, message, allAssets) => {
    const worker = fakeWorker(replies());
    await cacheAll(worker.context({ allAssets }), message);
    expect(worker.fetched).toEqual([]);
  });
});

describe('navigations: network first, with the cached page as fallback and when the network keeps silent', () => {
  const page = `${SCOPE}notes/`;
  test.each<[string, Reply, Record<string, string>, number | 'error', string]>([
    ['a server error gives the cached page', 503, { [`${SCOPE}index.html`]: 'cached index' }, 200, 'cached index'],
    ['a 404 stays a 404', 404, { [`${SCOPE}index.html`]: 'cached index' }, 404, `network ${page}`],
    ['no connection gives the cached page itself first', 'offline', { [page]: 'cached page', [`${SCOPE}index.html`]: 'cached index' }, 200, 'cached page'],
    ['no connection falls back to "./"', 'offline', { [SCOPE]: 'cached root' }, 200, 'cached root'],
    ['a server error without a cached page is returned', 502, {}, 502, `network ${page}`],
    ['no connection and no cached page is a network error', 'offline', {}, 'error', ''],
  ])('%s', async (_, reply, cached, status, body) => {
    const worker = fakeWorker({ [page]: reply }, { 'brindlemar-shell-r1': cached });
    const response = await answer(worker.context(), request(page, { mode: 'navigate', destination: 'document' }));
    if (status === 'error') return expect(response?.type).toBe('error');
    expect(response?.status).toBe(status);
    expect(await response?.text()).toBe(body);
  });

  test('a network that does not answer gives the cached page after a short wait; its late answer still refreshes the cache', async () => {
    const worker = fakeWorker({}, { 'brindlemar-shell-r1': { [`${SCOPE}index.html`]: 'cached index' } });
    let reply!: (response: Response) => void;
    const hanging = new Promise<Response>((done) => (reply = done));
    const kept: Promise<unknown>[] = [];
    const context = worker.context({ fetch: () => hanging, networkPatienceMs: 5, keepAlive: (work) => kept.push(work) });
    const response = await answer(context, request(page, { mode: 'navigate' }));
    expect(await response?.text()).toBe('cached index');
    reply(new Response('late page'));
    await Promise.all(kept);
    expect(await worker.text('brindlemar-shell-r1', page)).toBe('late page');
  });

  test('without a cached page the load waits for the network however long it takes', async () => {
    const worker = fakeWorker();
    let reply!: (response: Response) => void;
    const slow = new Promise<Response>((done) => (reply = done));
    const response = answer(worker.context({ fetch: () => slow, networkPatienceMs: 1 }), request(page, { mode: 'navigate' }));
    await new Promise((done) => setTimeout(done, 20));
    reply(new Response('slow page'));
    expect(await (await response)?.text()).toBe('slow page');
  });

  test('a successful answer is stored under the request', async () => {
    const worker = fakeWorker({ [page]: 200 });
    await answer(worker.context(), request(page, { mode: 'navigate' }));
    expect(await worker.text('brindlemar-shell-r1', page)).toBe(`network ${page}`);
  });
});

describe('other requests', () => {
  test('scripts, styles, fonts, images, the manifest and worker scripts come from the cache first, a miss is stored', async () => {
    const worker = fakeWorker({ [`${SCOPE}b.css`]: 200 }, { 'brindlemar-shell-r1': { [`${SCOPE}a.js`]: 'cached script' } });
    expect(await (await answer(worker.context(), request(`${SCOPE}a.js`, { destination: 'script' })))?.text()).toBe('cached script');
    expect(await (await answer(worker.context(), request(`${SCOPE}b.css`, { destination: 'style' })))?.text()).toBe(`network ${SCOPE}b.css`);
    expect(worker.fetched.map((entry) => entry.url)).toEqual([`${SCOPE}b.css`]);
    expect(await worker.text('brindlemar-shell-r1', `${SCOPE}b.css`)).toBe(`network ${SCOPE}b.css`);
    for (const destination of ['font', 'image', 'manifest', 'worker']) expect(answer(worker.context(), request(`${SCOPE}x`, { destination }))).toBeDefined();
  });

  test('a failed asset answer is returned but not stored', async () => {
    const worker = fakeWorker({ [`${SCOPE}gone.js`]: 404 });
    expect((await answer(worker.context(), request(`${SCOPE}gone.js`, { destination: 'script' })))?.status).toBe(404);
    expect(worker.stored()).toEqual([]);
  });

  test.each([
    ['a POST', request(`${SCOPE}a.js`, { method: 'POST', destination: 'script' })],
    ['another origin', request('https://elsewhere.example/a.js', { destination: 'script' })],
    ['another origin\'s page', request('https://elsewhere.example/', { mode: 'navigate' })],
    ['a data fetch', request(`${SCOPE}data.json`)],
  ])('%s goes to the network untouched', (_, untouched) => {
    expect(answer(fakeWorker().context(), untouched)).toBeUndefined();
  });
});
