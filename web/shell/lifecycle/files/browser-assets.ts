// The browser edition's local images, pasted images, new documents from the
// sidebar and dropped documents, all through the Browser Library's handles.
import { isDocumentName, isWebPath, normalizeWebPath, parentPath } from '../../../core/paths';
import { logFailure } from '../../../core/report';
import { isInBrowserLibrary } from '../../host/browser-continuation';
import { sanitizeEntryName } from '../../host/browser/handles';
import type { BrowserStorage } from '../../host/browser/storage';
import { errorText, type HostResult } from '../../host/result';
import { browserPictureByName } from './browser-picture-by-name';
import { ASSET_SIZE_LIMIT, imageDataUrl, localImageAsset } from './assets';

const OUTSIDE = 'Asset is outside the folder granted to Brindlemar';

export function createBrowserAssets(storage: BrowserStorage) {
  /**
   * A browser document's local image as a data URL, typed by its extension: the file at its path, else the
   * nearest of its name in the document's folder tree.
   */
  async function readAssetDataUrl(documentPath: string | null, reference: string): Promise<HostResult<{ dataUrl: string }>> {
    try {
      const asset = localImageAsset(documentPath, reference);
      if ('error' in asset) return { ok: false, error: asset.error };
      if (!isWebPath(asset.path)) return { ok: false, error: OUTSIDE };
      const path = normalizeWebPath(asset.path);
      const named = async () => {
        const found = await browserPictureByName(storage, documentPath, path);
        return found ? storage.resolveWebHandle(found, 'file') : null;
      };
      const handle = (await storage.resolveWebHandle(path, 'file')) ?? (await named());
      if (!handle) return { ok: false, error: OUTSIDE };
      const file = await handle.getFile();
      if (file.size > ASSET_SIZE_LIMIT) return { ok: false, error: 'asset exceeds 20 MB export limit' };
      return imageDataUrl(asset.mime, new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Saves pasted image bytes in the "assets" folder beside the document, under a new name. */
  async function saveAsset(documentPath: string | null, fileName: string, bytes: Uint8Array | ArrayBuffer): Promise<HostResult<{ relPath: string }>> {
    try {
      const folderPath = isWebPath(documentPath) ? normalizeWebPath(parentPath(documentPath)) : null;
      const folder = folderPath ? await storage.resolveWebHandle(folderPath, 'directory') : null;
      if (!folder || !(await storage.ensurePermission(folder, 'readwrite'))) {
        return { ok: false, error: 'Open the containing folder to add local assets beside this document' };
      }
      const assets = await folder.getDirectoryHandle('assets', { create: true });
      storage.folderHandles.set(`${folderPath}/assets`, assets);
      const reserved = await storage.reserveFileName(assets, `${folderPath}/assets`, sanitizeEntryName(fileName || 'image.png'));
      await storage.writeWithPermission(reserved.handle, bytes);
      return { ok: true, relPath: `assets/${reserved.handle.name}` };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Creates "<name>.md" (then name-1.md …) in a browser folder, starting with its heading. */
  async function createFile(folderPath: string, name: string): Promise<HostResult<{ path: string; storage?: string }>> {
    try {
      const path = normalizeWebPath(folderPath);
      const folder = isWebPath(path) ? await storage.resolveWebHandle(path, 'directory') : null;
      const writable = folder && (await storage.ensurePermission(folder, 'read')) && (await storage.ensurePermission(folder, 'readwrite'));
      if (!folder || !writable) return { ok: false, error: 'Folder write access was not granted' };
      const stem = (name || 'Untitled').replace(/\.md$/i, '');
      const reserved = await storage.reserveFileName(folder, path, `${stem}.md`);
      await storage.writeWithPermission(reserved.handle, `# ${reserved.handle.name.replace(/\.md$/i, '')}\n\n`);
      const inLibrary = path === 'web:/Browser Library' || isInBrowserLibrary(path);
      if (inLibrary) void storage.lasting.ask();
      return { ok: true, path: reserved.path, ...(inLibrary ? { storage: storage.libraryStorageKind } : {}) };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Documents dropped on the page are copied into the Library folder "Dropped"; other drops are the browser's. */
  function onFileDrop(handler: (path: string) => unknown, target: EventTarget = window): () => void {
    const dragOver = (event: Event) => {
      const drag = event as DragEvent;
      if (![...(drag.dataTransfer?.items ?? [])].some((item) => item.kind === 'file')) return;
      drag.preventDefault();
      if (drag.dataTransfer) drag.dataTransfer.dropEffect = 'copy';
    };
    const drop = (event: Event) => {
      const file = [...((event as DragEvent).dataTransfer?.files ?? [])].find((candidate) => isDocumentName(candidate.name));
      if (!file) return;
      event.preventDefault();
      void storage
        .importIntoLibrary(file, 'Dropped')
        .then(handler)
        .catch(logFailure('Opening the dropped document'));
    };
    target.addEventListener('dragover', dragOver);
    target.addEventListener('drop', drop);
    return () => {
      target.removeEventListener('dragover', dragOver);
      target.removeEventListener('drop', drop);
    };
  }

  return { readAssetDataUrl, saveAsset, createFile, onFileDrop };
}
