// Registers the offline worker in the browser edition and keeps its cache
// warm with what the page has loaded, so the first visit is enough.
import { preloadInterfaceCatalogs } from '../../i18n';
import { hasShellInternals } from '../../core';

/** What registration reads from the page; `window` in the app, a fake in tests. */
export interface OfflinePage {
  location: { href: string };
  isSecureContext: boolean;
  navigator: { serviceWorker?: ServiceWorkerContainer };
  performance: { getEntriesByType(type: 'resource'): readonly { name: string }[] };
  /** Where the engine has one, resources that finish loading later are warmed as they come. */
  PerformanceObserver?: typeof PerformanceObserver;
}

/** The page's address without its fragment, then every same-origin resource it loaded, each once. */
export function warmingList(page: OfflinePage): string[] {
  const own = new URL(page.location.href);
  own.hash = '';
  const loaded = page.performance
    .getEntriesByType('resource')
    .map((entry) => new URL(entry.name, own))
    .filter((url) => url.origin === own.origin)
    .map((url) => url.href);
  return [...new Set([own.href, ...loaded])];
}

function post(registration: ServiceWorkerRegistration, urls: string[]): void {
  const worker = registration.active ?? registration.waiting ?? registration.installing;
  worker?.postMessage({ type: 'WARM_CACHE', urls });
}

function warm(page: OfflinePage, registration: ServiceWorkerRegistration): void {
  post(registration, warmingList(page));
}

/**
 * A chunk requested before the worker took control that finishes after the
 * last warming list was read is seen by neither: warm each such resource when
 * it finishes.
 */
function warmLaterResources(page: OfflinePage, registration: ServiceWorkerRegistration): void {
  if (!page.PerformanceObserver) return;
  const origin = new URL(page.location.href).origin;
  new page.PerformanceObserver((list) => {
    const urls = list
      .getEntries()
      .map((entry) => new URL(entry.name, page.location.href))
      .filter((url) => url.origin === origin)
      .map((url) => url.href);
    if (urls.length > 0) post(registration, [...new Set(urls)]);
  }).observe({ type: 'resource' });
}

/** Registers "sw.js" of the page's folder and warms its cache; `preload` loads what must be cached last. */
export async function registerOfflineWorker(page: OfflinePage, preload: () => Promise<void> = preloadInterfaceCatalogs): Promise<void> {
  const container = page.navigator.serviceWorker;
  if (!container) return;
  const base = new URL('./', page.location.href);
  const registration = await container.register(new URL('sw.js', base).href, { scope: base.pathname, updateViaCache: 'none' });
  warmLaterResources(page, registration);
  warm(page, registration);
  const watch = (worker: ServiceWorker | null) => worker?.addEventListener('statechange', () => warm(page, registration));
  watch(registration.installing);
  registration.addEventListener('updatefound', () => watch(registration.installing));
  container.addEventListener('controllerchange', () => warm(page, registration), { once: true });
  await container.ready;
  await preload();
  warm(page, registration);
}

/**
 * Asks the worker to cache every part of the app, so what this visit never
 * used works offline too: once a worker is ready, and again whenever a new
 * version takes over (its cache starts without them). Browser edition only;
 * start-up calls it once the first document shows.
 */
export function cacheEveryPart(page: OfflinePage & Window = window): void {
  const container = page.navigator.serviceWorker;
  if (hasShellInternals(page) || !container || !page.isSecureContext) return;
  const ask = () => void container.ready.then((registration) => registration.active?.postMessage({ type: 'CACHE_ALL' }));
  ask();
  container.addEventListener('controllerchange', ask);
}

/** Sets up registration once the page has loaded: browser edition only, with workers, in a secure context. */
export function installOfflineWorker(page: OfflinePage & Window = window): void {
  if (hasShellInternals(page) || !page.navigator.serviceWorker || !page.isSecureContext) return;
  const run = () => void registerOfflineWorker(page).catch(() => undefined);
  if (page.document.readyState === 'complete') run();
  else page.addEventListener('load', run, { once: true });
}
