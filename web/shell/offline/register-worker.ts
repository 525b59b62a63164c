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

function warm(page: OfflinePage, registration: ServiceWorkerRegistration): void {
  const worker = registration.active ?? registration.waiting ?? registration.installing;
  worker?.postMessage({ type: 'WARM_CACHE', urls: warmingList(page) });
}

/** Registers "sw.js" of the page's folder and warms its cache; `preload` loads what must be cached last. */
export async function registerOfflineWorker(page: OfflinePage, preload: () => Promise<void> = preloadInterfaceCatalogs): Promise<void> {
  const container = page.navigator.serviceWorker;
  if (!container) return;
  const base = new URL('./', page.location.href);
  const registration = await container.register(new URL('sw.js', base).href, { scope: base.pathname, updateViaCache: 'none' });
  warm(page, registration);
  const watch = (worker: ServiceWorker | null) => worker?.addEventListener('statechange', () => warm(page, registration));
  watch(registration.installing);
  registration.addEventListener('updatefound', () => watch(registration.installing));
  container.addEventListener('controllerchange', () => warm(page, registration), { once: true });
  await container.ready;
  await preload();
  warm(page, registration);
}

/** Sets up registration once the page has loaded: browser edition only, with workers, in a secure context. */
export function installOfflineWorker(page: OfflinePage & Window = window): void {
  if (hasShellInternals(page) || !page.navigator.serviceWorker || !page.isSecureContext) return;
  const run = () => void registerOfflineWorker(page).catch(() => undefined);
  if (page.document.readyState === 'complete') run();
  else page.addEventListener('load', run, { once: true });
}
