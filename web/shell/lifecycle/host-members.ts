// Host members for files entering and leaving the window: dialogs, drops,
// local assets, documents handed over by the backend, and the exit prompt.
// Start-up adds them to `window.brindlemar` next to the members of host-api.
import { logFailure } from '../../core/report';
import { lookupMessage, onLanguageChange } from '../../i18n';
import { showChoiceModal } from '../choice-modal/choice-modal';
import type { HostApi } from '../host/host-api';
import { loadPageBrowserTwins, whenDocumentPathChanges } from '../host/install';
import type { HostTransport } from '../host/transport';
import { onCloseRequested } from '../ipc/window';
import { startDocumentOpener, type DocumentOpener } from './document-opener';
import { createExitPrompt, type CloseGuard } from './exit-prompt';
import { createDesktopAssets } from './files/assets';
import { createDesktopDialogs } from './files/dialogs';
import { installDocumentLinkHandler } from './files/document-links';
import { onDesktopFileDrop } from './files/file-drop';
import type { DropAnswers } from './files/picture-drop';
import type { BrowserFileMembers } from './files/browser-files';
import { pickFolder, type BrowserPickers } from './files/browser-pickers';
import type { ChosenPublishingFiles, PublishingBundleOptions, PublishingBundleResult, PublishingFileOptions } from './files/publishing-bundle';
import { createImageResolution } from './files/local-images';
import { createPictureFolders, type PictureFolders } from './files/picture-folders';
import type { FolderDialogOptions } from './ports';
import { createLaunchQueue, installLaunchConsumer, type BrowserLaunchQueue, type LaunchQueue } from './launch-queue';

export interface LifecycleHostDependencies {
  host: HostApi;
  /** The shell's command transport; null in the browser edition. */
  transport: HostTransport | null;
  /** Browser edition: the files the browser launched the page with. */
  launches?: LaunchQueue;
  /** Desktop: the shell's list of folders pictures come from. */
  pictures?: PictureFolders;
}

/**
 * The desktop's picture folders: the open document's folder, the folder the
 * sidebar shows (at start, the remembered one it is about to show, so the
 * first view finds pictures embedded by name as the editor later does) and
 * the library's roots.
 */
function desktopPictureFolders(host: HostApi, transport: HostTransport, shownFolder: () => string | null | undefined = () => null): PictureFolders {
  return createPictureFolders(transport, async () => {
    const settings = await host.getSettings();
    return [host.currentDocumentFolder ?? '', shownFolder() ?? settings.lastFolder ?? '', ...(settings.libraryRoots ?? [])];
  });
}

/** The browser edition's members, each loading the browser file modules on first use. */
function browserFileMembers() {
  let loading: Promise<BrowserFileMembers> | undefined;
  const members = () => {
    loading ??= import('./files/browser-files').then((module) => module.pageBrowserFileMembers());
    return loading;
  };
  return {
    openFileDialog: async () => (await members()).openFileDialog(),
    openReferenceFileDialog: async () => (await members()).openReferenceFileDialog(),
    saveAsDialog: async (name?: string | null) => (await members()).saveAsDialog(name),
    openFolderDialog(options?: FolderDialogOptions) {
      // Asked for before the file modules load: their loading can outlast the key press that asked.
      const picking = pickFolder(window as unknown as BrowserPickers);
      return members().then((loaded) => loaded.openFolderDialog(options, picking));
    },
    readAssetDataUrl: async (documentPath: string | null, reference: string) => (await members()).readAssetDataUrl(documentPath, reference),
    saveAsset: async (documentPath: string, fileName: string, bytes: Uint8Array | ArrayBuffer) => (await members()).saveAsset(documentPath, fileName, bytes),
    createFile: async (folder: string, name: string) => (await members()).createFile(folder, name),
    onFileDrop: async (handler: (path: string) => unknown) => (await members()).onFileDrop(handler),
    choosePrivateSyncFolder: async () => (await members()).choosePrivateSyncFolder(),
    choosePublishingFiles: async (options?: PublishingFileOptions) => (await members()).choosePublishingFiles(options),
    savePublishingBundle: async (options?: PublishingBundleOptions) => (await members()).savePublishingBundle(options),
  };
}

export function createLifecycleHostMembers({ host, transport, launches, pictures }: LifecycleHostDependencies) {
  const exit = createExitPrompt({
    transport,
    onCloseRequested,
    showChoice: showChoiceModal,
    message: (key) => lookupMessage(key),
    onLanguageChange,
  });
  const common = {
    onOpenPath: (handler: (path: string) => Promise<unknown>, opening?: Promise<boolean>) => startDocumentOpener(transport, handler, launches, opening),
    registerCloseGuard: exit.registerCloseGuard,
    requestQuit: exit.requestQuit,
    runExitPrompt: exit.runExitPrompt,
  };
  if (!transport) return { ...common, ...browserFileMembers() };
  return {
    ...common,
    ...createDesktopDialogs({
      transport,
      rememberFolder: (folder) => void host.setSettings({ lastFolder: folder }).catch(logFailure('Remembering the folder')),
      documentFolder: () => host.currentDocumentFolder,
      lastSaveFolder: async () => (await host.getSettings()).lastSaveFolder,
      rememberSaveFolder: (folder) => void host.setSettings({ lastSaveFolder: folder }).catch(logFailure('Remembering the save folder')),
      loadPublishingMessages: async () => (await import('../../publishing/publishing-catalog')).loadPublishingMessages(),
    }),
    ...createDesktopAssets(transport, pictures ?? desktopPictureFolders(host, transport)),
    onFileDrop: (handler: (path: string) => unknown, answers: DropAnswers) => onDesktopFileDrop(transport, handler, answers),
    homeRefusal: async () => ((await transport.invoke('plugin:fs|home_scope')) as { refused: HomeRefusal | null }).refused,
  };
}

/** Why the shell refused the home folder ("/", not an existing folder, another user's), as `plugin:fs|home_scope` answers. */
export type HomeRefusal = 'root' | 'missing' | 'not-owned';

/** The host object with the members above; desktop-only members are absent in the browser edition. */
export type ShellHost = HostApi & {
  /** Opens the documents handed over with `handler` once `opening` says true (default at once). */
  onOpenPath(handler: (path: string) => Promise<unknown>, opening?: Promise<boolean>): DocumentOpener;
  registerCloseGuard(guard: CloseGuard): void;
  requestQuit(): Promise<boolean>;
  runExitPrompt(): Promise<boolean>;
  openFileDialog?: () => Promise<string | null>;
  openReferenceFileDialog?: () => Promise<string | null>;
  saveAsDialog?: (name?: string | null) => Promise<string | null>;
  saveStartFolder?: () => Promise<string | null>;
  openFolderDialog?: (options?: FolderDialogOptions) => Promise<string | null>;
  /** `answers` serve the desktop's drops of pictures and of files it cannot open; the browser leaves those to itself. */
  onFileDrop?: (handler: (path: string) => unknown, answers: DropAnswers) => Promise<unknown>;
  /** Desktop: why the home folder was refused, null when it was taken. */
  homeRefusal?: () => Promise<HomeRefusal | null>;
  readAssetDataUrl?: ReturnType<typeof createDesktopAssets>['readAssetDataUrl'];
  saveAsset?: ReturnType<typeof createDesktopAssets>['saveAsset'];
  createFile?: ReturnType<typeof createDesktopAssets>['createFile'];
  choosePrivateSyncFolder?: BrowserFileMembers['choosePrivateSyncFolder'];
  /** Files chosen for publishing and for extensions, in both editions. */
  choosePublishingFiles: (options?: PublishingFileOptions) => Promise<ChosenPublishingFiles>;
  savePublishingBundle?: (options?: PublishingBundleOptions) => Promise<PublishingBundleResult>;
  /** Desktop: the folder the sidebar shows, whose pictures the page shows and embeds as those of an open folder. */
  showPicturesOf(shownFolder: () => string | null | undefined): void;
};

/**
 * Adds the members to the page's host object and installs the page-wide
 * handlers: clicks on document links, the local-image watcher and, in the
 * browser edition, the consumer of launched files.
 */
export function installLifecycleHostMembers(host: HostApi, transport: HostTransport | null): ShellHost {
  const launches = transport ? undefined : createLaunchQueue();
  let shownFolder: () => string | null | undefined = () => null;
  const pictures = transport ? desktopPictureFolders(host, transport, () => shownFolder()) : undefined;
  const showPicturesOf = (folder: () => string | null | undefined) => {
    shownFolder = folder;
  };
  const shellHost = Object.assign(host, createLifecycleHostMembers({ host, transport, launches, pictures }), { showPicturesOf }) as ShellHost;
  installDocumentLinkHandler({ currentFolder: () => host.currentDocumentFolder, openExternal: (url) => host.openExternal(url) });
  const launchQueue = (window as { launchQueue?: BrowserLaunchQueue }).launchQueue;
  if (launches && launchQueue) {
    installLaunchConsumer(launchQueue, async (handle) => (await loadPageBrowserTwins()).storage.registerPickedFile(handle, 'Launched files'), launches);
  }
  const images = createImageResolution(
    () => host.currentDocumentFolder,
    pictures ?? { currentDocumentPath: () => host.currentDocumentPath, readAssetDataUrl: (path, reference) => shellHost.readAssetDataUrl!(path, reference) },
  );
  whenDocumentPathChanges(() => images.scheduleImageResolution());
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', images.observeEditor, { once: true });
  else images.observeEditor();
  return shellHost;
}
