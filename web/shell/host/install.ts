// Creates the page's host object when the main module loads and assigns it
// to `window.brindlemar`, before start-up runs.
import { invoke, listen } from '../ipc';
import { DEFAULT_SETTINGS, LEGACY_SETTINGS_KEY, SETTINGS_KEY, createSettingsStore, safeStorage } from '../settings/settings-store';
import type { BrowserTwins } from './browser-twins';
import { hasShellInternals } from '../../core';
import { createHostApi, type HostApi } from './host-api';
import { markApplePlatform } from './page-hooks';
import { installOfflineWorker } from '../offline/register-worker';

declare global {
  interface Window {
    brindlemar: HostApi;
  }
}

/** The page's settings store, also used by start-up. */
export const settingsStore = createSettingsStore({
  storage: safeStorage(),
  key: SETTINGS_KEY,
  legacyKey: LEGACY_SETTINGS_KEY,
  defaults: DEFAULT_SETTINGS,
});

// The browser edition's storage modules supply these; until they are
// registered a web path cannot be served.
let browserTwins: (() => Promise<BrowserTwins>) | undefined;

/** Lets the browser storage modules serve the host members of "web:/" paths. */
export function registerBrowserTwins(loader: () => Promise<BrowserTwins>): void {
  browserTwins = loader;
}

/** The browser edition's storage and twins, loaded on first use (the desktop never loads them). */
export const loadPageBrowserTwins = async () => (await import('./browser/twins')).pageBrowserTwins(settingsStore);

let documentPathListener: ((path: string | null) => void) | undefined;

/** Calls `listener` after the open document's path changed (its local images are resolved again). */
export function whenDocumentPathChanges(listener: (path: string | null) => void): void {
  documentPathListener = listener;
}

export function installHostObject(): HostApi {
  markApplePlatform();
  if (!hasShellInternals(window)) {
    registerBrowserTwins(loadPageBrowserTwins);
    installOfflineWorker();
  }
  const host = createHostApi({
    native: hasShellInternals(window),
    transport: { invoke, listen },
    settings: settingsStore,
    browserTwins: () => (browserTwins ? browserTwins() : Promise.reject(new Error('Browser file storage is not available'))),
    onDocumentPathChange: (path) => documentPathListener?.(path),
  });
  window.brindlemar = host;
  return host;
}
