// The browser edition's members for files entering and leaving the page,
// over the page's Browser Library storage. Loaded on first use.
import { loadPageBrowserTwins } from '../../host/install';
import type { BrowserStorage } from '../../host/browser/storage';
import { createBrowserAssets } from './browser-assets';
import { createBrowserDialogs, type BrowserDialogDependencies } from './browser-dialogs';
import type { BrowserPickers } from './browser-pickers';
import { createBrowserPublishing, type BrowserPublishingDependencies } from './browser-publishing';
import { pickFilesWithInput } from './file-input';

export function createBrowserFileMembers(
  storage: BrowserStorage,
  env: Omit<BrowserDialogDependencies, 'storage'> & Pick<BrowserPublishingDependencies, 'writeFile' | 'loadPublishingMessages' | 'loadPrivateFolder'>,
) {
  const dialogs = createBrowserDialogs({ storage, ...env });
  const publishing = createBrowserPublishing({
    ...env,
    storage,
    pickBrowserFolder: dialogs.pickBrowserFolder,
    saveAsDialog: dialogs.saveAsDialog,
  });
  return { ...dialogs, ...createBrowserAssets(storage), ...publishing };
}

export type BrowserFileMembers = ReturnType<typeof createBrowserFileMembers>;

/** The page's members over the browser's own pickers. */
export async function pageBrowserFileMembers(): Promise<BrowserFileMembers> {
  const twins = await loadPageBrowserTwins();
  const { storage } = twins;
  return createBrowserFileMembers(storage, {
    writeFile: (path, text) => twins.writeFile(path, text),
    pickers: window as unknown as BrowserPickers,
    pickFiles: pickFilesWithInput,
    loadPublishingMessages: async () => (await import('../../../publishing/publishing-catalog')).loadPublishingMessages(),
    async importDirectory(root, path, onProgress) {
      const { importBrowserDirectory } = await import('./browser-folder-import');
      return importBrowserDirectory(root, path, { onProgress });
    },
  });
}
