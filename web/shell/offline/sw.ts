// The offline worker, built into the top-level classic script "sw.js". The
// build's "sw-version.js" names the cache revision, the offline list and every file of the build.
import { answer, cacheAll, dropOldCaches, installCache, warmCache, type WorkerContext } from './worker-handlers';

interface ExtendableEvent extends Event {
  waitUntil(work: Promise<unknown>): void;
}
interface FetchEvent extends ExtendableEvent {
  request: Request;
  respondWith(response: Promise<Response>): void;
}
interface MessageEvent extends ExtendableEvent {
  data: unknown;
}
interface WorkerScope {
  registration: { scope: string };
  clients: { claim(): Promise<void> };
  skipWaiting(): Promise<void>;
  importScripts(...urls: string[]): void;
  addEventListener(type: 'install' | 'activate', listener: (event: ExtendableEvent) => void): void;
  addEventListener(type: 'fetch', listener: (event: FetchEvent) => void): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  BRINDLEMAR_CACHE_REVISION?: string;
  BRINDLEMAR_OFFLINE_ASSETS?: string[];
  BRINDLEMAR_ALL_ASSETS?: string[];
}

const worker = self as unknown as WorkerScope;

try {
  worker.importScripts('sw-version.js');
} catch {
  // Development builds have no version file.
}

const context: WorkerContext = {
  caches,
  fetch: (input, init) => fetch(input, init),
  scope: worker.registration.scope,
  revision: worker.BRINDLEMAR_CACHE_REVISION,
  offlineAssets: worker.BRINDLEMAR_OFFLINE_ASSETS,
  allAssets: worker.BRINDLEMAR_ALL_ASSETS,
};

worker.addEventListener('install', (event) => event.waitUntil(installCache(context).then(() => worker.skipWaiting())));
worker.addEventListener('activate', (event) => event.waitUntil(dropOldCaches(context).then(() => worker.clients.claim())));
worker.addEventListener('message', (event) => event.waitUntil(Promise.all([warmCache(context, event.data), cacheAll(context, event.data)])));
worker.addEventListener('fetch', (event) => {
  const response = answer({ ...context, keepAlive: (work) => event.waitUntil(work) }, event.request);
  if (response) event.respondWith(response);
});
