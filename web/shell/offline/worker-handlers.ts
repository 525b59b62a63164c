// The offline worker's handlers, written against the few worker facilities
// they use so tests can hand in fakes. sw.ts binds them to the worker's events.

export const CACHE_PREFIX = 'brindlemar-shell-';

/** The entry page and its companions, cached one by one at install. */
export const SHELL_ENTRIES = ['./', './index.html', './manifest.webmanifest', './brindlemar-app-icon.svg', './mark.svg'];

/** At most this many addresses of one warming message are fetched. */
export const WARM_LIMIT = 80;

/** How long a page load waits for the network before a cached page answers. */
export const NETWORK_PATIENCE_MS = 1000;

/** At most this many files of the build are fetched at once while every part is cached. */
export const CACHE_ALL_PARALLEL = 4;

// The editor's parse worker is a module script of its own: offline it comes from the cache too.
const CACHE_FIRST_DESTINATIONS = new Set(['script', 'style', 'font', 'image', 'manifest', 'worker']);

export interface WorkerContext {
  caches: CacheStorage;
  fetch: (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;
  /** The worker's scope address, e.g. "http://127.0.0.1:5178/". */
  scope: string;
  /** From the build's `sw-version.js`; absent in development. */
  revision?: string;
  offlineAssets?: readonly string[];
  /** From the build's `sw-version.js`: every file of the build, the parts loaded on demand included. */
  allAssets?: readonly string[];
  /** Keeps the worker alive for work that goes on after the answer (the event's `waitUntil`). */
  keepAlive?(work: Promise<unknown>): void;
  /** Overrides `NETWORK_PATIENCE_MS` (tests). */
  networkPatienceMs?: number;
}

export function cacheName(revision: string | undefined): string {
  return CACHE_PREFIX + (revision || 'dev');
}

// Install requests skip the HTTP cache: a stale entry page could name chunks
// of an older build.
function freshRequest(context: WorkerContext, entry: string): Request {
  return new Request(new URL(entry, context.scope).href, { cache: 'reload' });
}

/** Caches the shell entries (each may fail on its own) and the offline list (all or nothing). */
export async function installCache(context: WorkerContext): Promise<void> {
  const cache = await context.caches.open(cacheName(context.revision));
  for (const entry of SHELL_ENTRIES) {
    try {
      await cache.add(freshRequest(context, entry));
    } catch {
      // A missing shell entry must not keep the worker from installing.
    }
  }
  if (context.offlineAssets) await cache.addAll(context.offlineAssets.map((entry) => freshRequest(context, entry)));
}

/** Deletes the caches of other worker versions. */
export async function dropOldCaches(context: WorkerContext): Promise<void> {
  const current = cacheName(context.revision);
  const names = await context.caches.keys();
  await Promise.all(names.filter((name) => name.startsWith(CACHE_PREFIX) && name !== current).map((name) => context.caches.delete(name)));
}

/** Handles a page's message: "WARM_CACHE" stores the same-origin addresses it lists. */
export async function warmCache(context: WorkerContext, data: unknown): Promise<void> {
  if (typeof data !== 'object' || data === null) return;
  const { type, urls } = data as { type?: unknown; urls?: unknown };
  if (type !== 'WARM_CACHE' || !Array.isArray(urls)) return;
  const origin = new URL(context.scope).origin;
  const cache = await context.caches.open(cacheName(context.revision));
  await Promise.all(
    urls.slice(0, WARM_LIMIT).map(async (entry) => {
      try {
        const url = new URL(String(entry), context.scope);
        if (url.origin !== origin) return;
        const response = await context.fetch(url.href, { credentials: 'same-origin' });
        if (response.status >= 200 && response.status < 300) await cache.put(url.href, response);
      } catch {
        // Each address fails on its own.
      }
    }),
  );
}

/**
 * Handles a page's message "CACHE_ALL": stores every file of the build not
 * cached yet, a few at a time, so the parts loaded on demand (formulas,
 * diagrams, exports, themes, the source view's languages) work offline even
 * when the page never used them. Each file fails on its own; the next message
 * tries the missing ones again.
 */
export function cacheAll(context: WorkerContext, data: unknown): Promise<void> {
  if ((data as { type?: unknown } | null)?.type !== 'CACHE_ALL' || !context.allAssets) return Promise.resolve();
  // Pages ask once each; while a run is under way, a second request joins it.
  let running = cachingAll.get(context);
  if (!running) {
    running = storeMissing(context, context.allAssets).finally(() => cachingAll.delete(context));
    cachingAll.set(context, running);
  }
  return running;
}

const cachingAll = new WeakMap<WorkerContext, Promise<void>>();

async function storeMissing(context: WorkerContext, entries: readonly string[]): Promise<void> {
  const cache = await context.caches.open(cacheName(context.revision));
  const queue = entries.map((entry) => new URL(entry, context.scope).href);
  const next = async (): Promise<void> => {
    for (let url = queue.shift(); url !== undefined; url = queue.shift()) {
      try {
        if (await cache.match(url)) continue;
        const response = await context.fetch(url, { credentials: 'same-origin' });
        if (response.ok) await cache.put(url, response);
      } catch {
        // Missing for now; asked for again by the next message.
      }
    }
  };
  await Promise.all(Array.from({ length: CACHE_ALL_PARALLEL }, next));
}

/**
 * Network first, so a page load sees a new build; but a network that does not
 * answer (a dead connection hangs rather than fails) must not hold up the
 * start: after a short wait the cached page answers, and a late answer from
 * the network still refreshes the cache.
 */
async function navigation(context: WorkerContext, cache: Cache, request: Request): Promise<Response> {
  const cached =
    (await cache.match(request)) ??
    (await cache.match(new URL('./index.html', context.scope).href)) ??
    (await cache.match(new URL('./', context.scope).href));
  const network = context.fetch(request).then(async (response) => {
    if (response.ok) await cache.put(request, response.clone());
    return response;
  });
  if (!cached) return network.catch(() => Response.error());
  const settled = network.catch(() => undefined);
  context.keepAlive?.(settled);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const patience = new Promise<null>((done) => (timer = setTimeout(() => done(null), context.networkPatienceMs ?? NETWORK_PATIENCE_MS)));
  try {
    const response = await Promise.race([network, patience]);
    if (!response) return cached;
    return !response.ok && response.status >= 500 ? cached : response;
  } catch {
    return cached;
  } finally {
    clearTimeout(timer);
  }
}

async function cacheFirst(context: WorkerContext, cache: Cache, request: Request): Promise<Response> {
  const cached = await cache.match(request);
  if (cached) return cached;
  const response = await context.fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

/** The worker's answer to `request`, or undefined when the network should answer untouched. */
export function answer(context: WorkerContext, request: Request): Promise<Response> | undefined {
  if (request.method !== 'GET' || new URL(request.url).origin !== new URL(context.scope).origin) return undefined;
  const isNavigation = request.mode === 'navigate';
  if (!isNavigation && !CACHE_FIRST_DESTINATIONS.has(request.destination)) return undefined;
  return context.caches.open(cacheName(context.revision)).then((cache) => (isNavigation ? navigation(context, cache, request) : cacheFirst(context, cache, request)));
}
