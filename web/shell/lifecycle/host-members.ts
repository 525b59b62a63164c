// Host members for files entering and leaving the window: dialogs, drops,
// local assets, documents handed over by the backend, and the exit prompt.
// Start-up adds them to `window.brindlemar` next to the members of host-api.
import { logFailure } from '../../core/report';
import { lookupMessage } from '../../i18n';
import { showChoiceModal } from '../choice-modal/choice-modal';
import type { HostApi } from '../host/host-api';
import type { HostTransport } from '../host/transport';
import { onCloseRequested } from '../ipc/window';
import { startDocumentOpener, type DocumentOpener } from './document-opener';
import { createExitPrompt, type CloseGuard } from './exit-prompt';
import { createDesktopAssets } from './files/assets';
import { createDesktopDialogs } from './files/dialogs';
import { installDocumentLinkHandler } from './files/document-links';
import { onDesktopFileDrop } from './files/file-drop';
import { createImageResolution } from './files/local-images';

export interface LifecycleHostDependencies {
  host: HostApi;
  /** The shell's command transport; null in the browser edition. */
  transport: HostTransport | null;
}

export function createLifecycleHostMembers({ host, transport }: LifecycleHostDependencies) {
  const exit = createExitPrompt({
    transport,
    onCloseRequested,
    showChoice: showChoiceModal,
    message: (key) => lookupMessage(key),
  });
  const common = {
    onOpenPath: (handler: (path: string) => Promise<unknown>) => startDocumentOpener(transport, handler),
    registerCloseGuard: exit.registerCloseGuard,
    requestQuit: exit.requestQuit,
    runExitPrompt: exit.runExitPrompt,
  };
  // The browser edition's pickers, drops and assets come with its own storage modules.
  if (!transport) return common;
  return {
    ...common,
    ...createDesktopDialogs({ transport, rememberFolder: (folder) => void host.setSettings({ lastFolder: folder }).catch(logFailure('Remembering the folder')) }),
    ...createDesktopAssets(transport),
    onFileDrop: (handler: (path: string) => unknown) => onDesktopFileDrop(transport, handler),
  };
}

/** The host object with the members above; desktop-only members are absent in the browser edition. */
export type ShellHost = HostApi & {
  onOpenPath(handler: (path: string) => Promise<unknown>): DocumentOpener;
  registerCloseGuard(guard: CloseGuard): void;
  requestQuit(): Promise<boolean>;
  runExitPrompt(): Promise<boolean>;
  openFileDialog?: () => Promise<string | null>;
  openReferenceFileDialog?: () => Promise<string | null>;
  saveAsDialog?: (name?: string | null) => Promise<string | null>;
  openFolderDialog?: () => Promise<string | null>;
  onFileDrop?: (handler: (path: string) => unknown) => Promise<unknown>;
  readAssetDataUrl?: ReturnType<typeof createDesktopAssets>['readAssetDataUrl'];
  saveAsset?: ReturnType<typeof createDesktopAssets>['saveAsset'];
  createFile?: ReturnType<typeof createDesktopAssets>['createFile'];
};

/**
 * Adds the members to the page's host object and installs the page-wide
 * handlers: clicks on document links and the local-image watcher.
 */
export function installLifecycleHostMembers(host: HostApi, transport: HostTransport | null): ShellHost {
  Object.assign(host, createLifecycleHostMembers({ host, transport }));
  installDocumentLinkHandler({ currentFolder: () => host.currentDocumentFolder, openExternal: (url) => host.openExternal(url) });
  const images = createImageResolution(() => host.currentDocumentFolder);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', images.observeEditor, { once: true });
  else images.observeEditor();
  return host as ShellHost;
}
