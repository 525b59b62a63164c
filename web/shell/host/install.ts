// Creates the page's host object when the main module loads and assigns it
// to `window.brindlemar`, before start-up runs.
import { invoke, listen } from '../ipc';
import { DEFAULT_SETTINGS, LEGACY_SETTINGS_KEY, SETTINGS_KEY, createSettingsStore, safeStorage } from '../settings/settings-store';
import type { BrowserTwins } from './browser-twins';
import { hasShellInternals } from './edition';
import { createHostApi, type HostApi } from './host-api';
import { markApplePlatform } from './page-hooks';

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

export function installHostObject(): HostApi {
  markApplePlatform();
  // Only the browser edition loads its storage modules.
  if (!hasShellInternals(window)) registerBrowserTwins(async () => (await import('./browser/twins')).pageBrowserTwins(settingsStore));
  const host = createHostApi({
    native: hasShellInternals(window),
    transport: { invoke, listen },
    settings: settingsStore,
    browserTwins: () => (browserTwins ? browserTwins() : Promise.reject(new Error('Browser file storage is not available'))),
  });
  window.brindlemar = host;
  return host;
}
