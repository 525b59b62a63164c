// The browser edition's file members: reading and writing web paths, and the
// members that manage the Browser Library and the granted files.
import { baseName, isWebPath, normalizeWebPath, parentPath } from '../../../core/paths';
import { BROWSER_LIBRARY, browserContinuation, isInBrowserLibrary } from '../browser-continuation';
import type { ReadResult } from '../browser-twins';
import { resultObject, type HostResult } from '../result';
import { sanitizeEntryName, type PermissionMode, type WebFileHandle } from './handles';
import type { LastingStorageState } from './lasting-storage';
import type { BrowserStorage } from './storage';

export interface LibraryMemberOptions {
  /** Keeps the document's current text as a version before it is overwritten. */
  snapshot(path: string, handle: WebFileHandle): Promise<unknown>;
  /** Hands a finished download to the browser; default a hidden link. */
  download?(blob: Blob, filename: string): void;
}

const RESERVED_RUNS = /[\\/:*?"<>|\u0000-\u001f]+/g;

/** The name a downloaded copy gets: a document name, reserved characters replaced. */
export function downloadFileName(name: string): string {
  const cleaned = baseName(String(name ?? '')).replace(RESERVED_RUNS, '_').trim() || 'Untitled.md';
  return /\.(md|markdown|mdown|mkd|txt)$/i.test(cleaned) ? cleaned : `${cleaned}.md`;
}

function downloadWithLink(blob: Blob, filename: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.rel = 'noopener';
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function createLibraryMembers(storage: BrowserStorage, options: LibraryMemberOptions) {
  const { settings } = storage;
  const storageOf = (path: string) => (isInBrowserLibrary(path) ? { storage: storage.libraryStorageKind } : {});

  async function permitted(handle: Parameters<BrowserStorage['ensurePermission']>[0], mode: PermissionMode, ask: boolean) {
    return ask ? ((await storage.ensurePermission(handle, mode)) ? 'granted' : 'denied') : storage.queryPermissionState(handle, mode);
  }

  async function readWebFile(rawPath: string, { requestPermission }: { requestPermission: boolean }): Promise<ReadResult> {
    const path = normalizeWebPath(rawPath);
    const found = storage.fileHandles.get(path) ?? (await storage.db.recallHandle(path));
    if (!found) {
      for (const ancestor of storage.ancestors(path)) {
        const folder = await storage.knownFolder(ancestor);
        if (!folder) continue;
        const permission = await permitted(folder, 'read', requestPermission);
        if (permission !== 'granted') {
          return { ok: false, needsPermission: !requestPermission, permission, error: 'File access needs your permission again.' } as ReadResult;
        }
        break;
      }
    }
    const handle = found?.kind === 'file' ? found : await storage.resolveWebHandle(path, 'file');
    if (!handle) return { ok: false, error: 'The browser file handle is no longer available.' };
    const permission = await permitted(handle, 'read', requestPermission);
    if (permission !== 'granted') {
      return { ok: false, needsPermission: !requestPermission, permission, error: 'File access was not granted.' } as ReadResult;
    }
    return { ok: true, content: await (await handle.getFile()).text(), ...storageOf(path) };
  }

  async function fileHandle(path: string): Promise<WebFileHandle> {
    const handle = await storage.resolveWebHandle(path, 'file');
    if (!handle) throw new Error('The browser file handle is no longer available');
    return handle;
  }

  return {
    readFile: (path: string) => readWebFile(path, { requestPermission: true }),
    readFileForStartup: (path: string) => readWebFile(path, { requestPermission: false }),

    writeFile: (path: string, text: string): Promise<HostResult<{ storage?: string }>> =>
      resultObject(async () => {
        const handle = await fileHandle(path);
        const current = await (await handle.getFile()).text();
        if (current !== '' && current !== text) await options.snapshot(path, handle);
        await storage.writeWithPermission(handle, text);
        if (isInBrowserLibrary(path)) void storage.lasting.ask();
        return storageOf(path);
      }),

    async fileVersion(path: string): Promise<{ modified: number; size: number }> {
      const file = await (await fileHandle(path)).getFile();
      return { modified: file.lastModified || 0, size: file.size || 0 };
    },

    async openBrowserLibrary(): Promise<string> {
      await storage.openLibraryRoot();
      settings.write({ lastFolder: BROWSER_LIBRARY });
      return BROWSER_LIBRARY;
    },

    async getBrowserLibraryStatus() {
      await storage.openLibraryRoot();
      const kind = storage.libraryStorageKind;
      return { kind, durable: kind === 'opfs' || kind === 'indexeddb' };
    },

    async createBrowserDraft(name: string, text = ''): Promise<{ path: string; storage: string }> {
      const drafts = await storage.libraryFolder('Drafts');
      const { handle, path } = await storage.reserveFileName(drafts.handle, drafts.path, sanitizeEntryName(name || 'Untitled.md'));
      await storage.writeWithPermission(handle, text);
      void storage.lasting.ask();
      settings.write({ ...browserContinuation(path), lastFolder: BROWSER_LIBRARY });
      return { path, storage: storage.libraryStorageKind };
    },

    requestBrowserPersistence: (): Promise<boolean> => storage.lasting.ask(),
    browserLastingStorage: (): Promise<LastingStorageState> => storage.lasting.state(),

    async reconnectBrowserFolder(path: string): Promise<HostResult> {
      if (!isWebPath(path)) return { ok: false, error: 'Only browser folders can be reconnected here.' };
      const folder = await storage.resolveWebHandle(path, 'directory');
      if (!folder) return { ok: false, error: 'Choose the folder again to reconnect it.' };
      return (await storage.ensurePermission(folder, 'readwrite')) ? { ok: true } : { ok: false, error: 'Folder access was not granted.' };
    },

    async forgetBrowserFile(rawPath: string): Promise<HostResult<{ mode: string }>> {
      if (!isWebPath(rawPath)) return { ok: false, error: 'Only browser file access can be removed here.' };
      const path = normalizeWebPath(rawPath);
      const handle = storage.fileHandles.get(path) ?? (await storage.db.recallHandle(path));
      if (handle?.kind !== 'file') return { ok: false, error: 'This file is no longer available to Brindlemar.' };
      storage.fileHandles.delete(path);
      await storage.db.forgetHandle(path);
      return { ok: true, mode: 'forgotten' };
    },

    async deleteBrowserPrivateFile(rawPath: string): Promise<{ mode: string }> {
      if (!isInBrowserLibrary(rawPath)) throw new Error('Only a private Brindlemar Light draft can be deleted here.');
      const path = normalizeWebPath(rawPath);
      const parent = await storage.resolveWebHandle(parentPath(path), 'directory');
      if (!parent || !(await storage.ensurePermission(parent, 'readwrite'))) throw new Error('Private draft access was not granted.');
      await parent.removeEntry(baseName(path));
      storage.fileHandles.delete(path);
      await storage.db.forgetHandle(path);
      return { mode: 'deleted' };
    },

    async downloadMarkdownCopy(name: string, text: string): Promise<HostResult<{ filename: string }>> {
      const filename = downloadFileName(name);
      (options.download ?? downloadWithLink)(new Blob([text], { type: 'text/markdown;charset=utf-8' }), filename);
      return { ok: true, filename };
    },
  };
}
