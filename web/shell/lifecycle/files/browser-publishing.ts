// The browser edition's choosers and writers for the private folder and for
// publishing: files picked for a site, an encrypted site saved, a site bundle
// written into a chosen folder.
import { baseName } from '../../../core/paths';
import { lookupMessage } from '../../../i18n';
import type { FolderIO } from '../../../trust/private-folder';
import { isNotFound, sanitizeEntryName, type WebFileHandle, type WebFolderHandle } from '../../host/browser/handles';
import type { BrowserStorage } from '../../host/browser/storage';
import type { HostResult } from '../../host/result';
import type { PickedFolder } from './browser-dialogs';
import type { BrowserPickers } from './browser-pickers';
import { checkBundlePath, publishingExtensions, type BundleFile, type ChosenPublishingFiles, type PublishingBundleOptions, type PublishingBundleResult, type PublishingFileContent, type PublishingFileOptions } from './publishing-bundle';

export interface BrowserPublishingDependencies {
  storage: BrowserStorage;
  pickers: BrowserPickers;
  pickFiles(accept: string, multiple: boolean): Promise<File[] | null>;
  pickBrowserFolder(importWhenMissing: boolean): Promise<PickedFolder | null>;
  saveAsDialog(name?: string | null): Promise<string | null>;
  /** The host's writer of a web path's text. */
  writeFile(path: string, text: string): Promise<HostResult>;
  /** Loads the publishing panel's message catalog before its texts are used. */
  loadPublishingMessages?(): Promise<unknown>;
  /** Loads the private folder's adapters on first use. */
  loadPrivateFolder?(): Promise<{ browserSyncFolderAdapter: typeof import('../../../trust/private-folder').browserSyncFolderAdapter }>;
}

const isCancel = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

async function writeBundleFile(storage: BrowserStorage, target: WebFolderHandle, file: BundleFile): Promise<void> {
  const segments = checkBundlePath(file.path);
  let folder = target;
  for (const segment of segments.slice(0, -1)) folder = await folder.getDirectoryHandle(segment, { create: true });
  const handle = await folder.getFileHandle(segments[segments.length - 1], { create: true });
  const content = file.content;
  await storage.writeWithPermission(handle, typeof content === 'string' || content instanceof Uint8Array || content instanceof ArrayBuffer ? content : String(content));
}

export function createBrowserPublishing(deps: BrowserPublishingDependencies) {
  const { storage, pickers } = deps;
  const loadMessages = () => deps.loadPublishingMessages?.() ?? Promise.resolve();

  async function choosePrivateSyncFolder(): Promise<FolderIO | null> {
    const picked = await deps.pickBrowserFolder(false);
    if (!picked || !(await storage.ensurePermission(picked.handle, 'readwrite'))) return null;
    const { browserSyncFolderAdapter } = await (deps.loadPrivateFolder ?? (() => import('../../../trust/private-folder')))();
    return browserSyncFolderAdapter(picked.handle, {
      writeHandle: (handle, bytes) => storage.writeWithPermission(handle as WebFileHandle, bytes),
      locks: globalThis.navigator?.locks ?? null,
    });
  }

  async function choosePublishingFiles(options: PublishingFileOptions = {}): Promise<ChosenPublishingFiles> {
    await loadMessages();
    const dotted = publishingExtensions(options.accept).map((extension) => `.${extension}`);
    if (options.mode === 'save') return deps.saveAsDialog(options.suggestedName || `Untitled.${options.format || 'md'}`);
    const label = lookupMessage('publishing.publishingFiles');
    const multiple = Boolean(options.multiple);
    if (pickers.showOpenFilePicker) {
      let handles: WebFileHandle[];
      try {
        const types = dotted.length ? [{ description: lookupMessage('menu.files'), accept: { 'application/octet-stream': dotted } }] : [];
        handles = await pickers.showOpenFilePicker.call(pickers, { multiple, types });
      } catch (error) {
        if (isCancel(error)) return null;
        throw error;
      }
      const paths: string[] = [];
      const read: PublishingFileContent[] = [];
      for (const handle of handles) {
        const path = await storage.registerPickedFile(handle, label);
        paths.push(path);
        if (options.read) read.push({ path, name: handle.name, relativePath: handle.name, content: await (await handle.getFile()).text() });
      }
      return options.read ? read : paths;
    }
    const files = await deps.pickFiles(dotted.join(','), multiple);
    if (!files?.length) return null;
    if (options.read) return Promise.all(files.map(async (file) => ({ name: file.name, relativePath: file.name, content: await file.text() })));
    const paths = [];
    for (const file of files) paths.push(await storage.importIntoLibrary(file, label));
    return multiple ? paths : paths[0];
  }

  async function saveEncryptedSite(options: PublishingBundleOptions): Promise<PublishingBundleResult> {
    const { signal } = options;
    const name = sanitizeEntryName(options.suggestedName || 'site.brindlemar-site');
    let path: string;
    if (pickers.showSaveFilePicker) {
      let handle: WebFileHandle;
      try {
        handle = await pickers.showSaveFilePicker.call(pickers, {
          suggestedName: name,
          types: [{ description: lookupMessage('publishing.encryptedFileType'), accept: { 'application/json': ['.brindlemar-site'] } }],
        });
      } catch (error) {
        if (isCancel(error)) return { cancelled: true };
        throw error;
      }
      path = await storage.registerPickedFile(handle, lookupMessage('publishing.publishedFiles'));
    } else {
      const folder = await storage.libraryFolder('Published');
      path = (await storage.reserveFileName(folder.handle, folder.path, name)).path;
    }
    signal?.throwIfAborted();
    const written = await deps.writeFile(path, JSON.stringify(options.envelope));
    return written.ok ? { ok: true, outputPath: path, message: lookupMessage('workflow.savedAs', { name: baseName(path) }) } : written;
  }

  async function savePublishingBundle(options: PublishingBundleOptions = {}): Promise<PublishingBundleResult> {
    await loadMessages();
    const { signal } = options;
    signal?.throwIfAborted();
    if (options.kind === 'encrypted-site') return saveEncryptedSite(options);
    const files = options.bundle?.files;
    if (!Array.isArray(files) || files.length === 0) throw new Error(lookupMessage('publishing.emptyBundle'));
    for (const file of files) checkBundlePath(file.path);
    const folderName = sanitizeEntryName(options.suggestedName || 'brindlemar-site', 'brindlemar-site');
    const picked = await deps.pickBrowserFolder(false);
    if (!picked) return { cancelled: true };
    signal?.throwIfAborted();
    let exists = true;
    try {
      await picked.handle.getDirectoryHandle(folderName);
    } catch (error) {
      if (!isNotFound(error)) throw error;
      exists = false;
    }
    if (exists) throw new Error(lookupMessage('publishing.folderExists'));
    signal?.throwIfAborted();
    const target = await picked.handle.getDirectoryHandle(folderName, { create: true });
    for (const file of files) await writeBundleFile(storage, target, file);
    return { ok: true, filesWritten: files.length, message: lookupMessage('publishing.filesSaved', { count: files.length }) };
  }

  return { choosePrivateSyncFolder, choosePublishingFiles, savePublishingBundle };
}
