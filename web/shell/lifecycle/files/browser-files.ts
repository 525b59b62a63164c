// The browser edition's members for files entering and leaving the page,
// over the page's Browser Library storage. Loaded on first use.
import { loadPageBrowserTwins } from '../../host/install';
import type { BrowserStorage } from '../../host/browser/storage';
import { createBrowserAssets } from './browser-assets';
import { createBrowserDialogs, type BrowserDialogDependencies, type BrowserPickers } from './browser-dialogs';
import { pickFilesWithInput } from './file-input';

export function createBrowserFileMembers(storage: BrowserStorage, env: Omit<BrowserDialogDependencies, 'storage'>) {
  return { ...createBrowserDialogs({ storage, ...env }), ...createBrowserAssets(storage) };
}

export type BrowserFileMembers = ReturnType<typeof createBrowserFileMembers>;

/** The page's members over the browser's own pickers. */
export async function pageBrowserFileMembers(): Promise<BrowserFileMembers> {
  const { storage } = await loadPageBrowserTwins();
  return createBrowserFileMembers(storage, {
    pickers: window as unknown as BrowserPickers,
    pickFiles: pickFilesWithInput,
    async importDirectory(root, path) {
      const { importBrowserDirectory } = await import('./browser-folder-import');
      return importBrowserDirectory(root, path);
    },
  });
}
