// A private folder in the browser, over a directory handle the user granted.
import type { FolderIO } from '../folder-io';
import { folderParts, listFiles, type FolderEntry } from './folder-walk';

/** What the adapter needs of a file handle. */
export interface FileHandleLike {
  readonly kind: 'file';
  readonly name: string;
  getFile(): Promise<{ arrayBuffer(): Promise<ArrayBuffer> }>;
}

/** What the adapter needs of a directory handle; a missing entry is a "NotFoundError". */
export interface FolderHandleLike {
  readonly kind: 'directory';
  readonly name: string;
  values(): AsyncIterable<FileHandleLike | FolderHandleLike>;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<FolderHandleLike>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FileHandleLike>;
}

export const CREATE_LOCK = 'brindlemar-private-folder-create';

export interface BrowserAdapterOptions {
  /** The shell's writer: replaces the file's whole contents. */
  writeHandle(handle: FileHandleLike, bytes: Uint8Array): Promise<void>;
  /** The page's Web Locks; without them a folder cannot be created safely. */
  locks?: Pick<LockManager, 'request'> | null;
}

const isNotFound = (error: unknown) => error instanceof DOMException && error.name === 'NotFoundError';

function fileParts(path: string): { folder: string[]; name: string } {
  const parts = folderParts(path);
  const name = parts.pop();
  if (!name) throw new Error('A private-folder file path is required');
  return { folder: parts, name };
}

export function browserSyncFolderAdapter(root: FolderHandleLike, { writeHandle, locks }: BrowserAdapterOptions): FolderIO {
  const openFolder = async (parts: string[], create: boolean) => {
    let folder = root;
    for (const part of parts) folder = await folder.getDirectoryHandle(part, { create });
    return folder;
  };
  const fileHandle = async (path: string): Promise<FileHandleLike | null> => {
    const { folder, name } = fileParts(path);
    try {
      return await (await openFolder(folder, false)).getFileHandle(name);
    } catch (error) {
      if (isNotFound(error)) return null;
      throw error;
    }
  };
  const write = async (path: string, bytes: Uint8Array) => {
    const { folder, name } = fileParts(path);
    await writeHandle(await (await openFolder(folder, true)).getFileHandle(name, { create: true }), bytes);
  };
  const readFolder = async (parts: string[]): Promise<FolderEntry[] | null> => {
    let folder: FolderHandleLike;
    try {
      folder = await openFolder(parts, false);
    } catch (error) {
      if (isNotFound(error)) return null;
      throw error;
    }
    const entries: FolderEntry[] = [];
    for await (const handle of folder.values()) entries.push({ name: handle.name, kind: handle.kind });
    return entries;
  };
  return {
    async read(path) {
      const handle = await fileHandle(path);
      return handle ? new Uint8Array(await (await handle.getFile()).arrayBuffer()) : null;
    },
    write,
    async create(path, bytes) {
      if (!locks || typeof locks.request !== 'function') {
        throw new Error('This browser cannot safely initialize a private folder because Web Locks are unavailable');
      }
      await locks.request(CREATE_LOCK, async () => {
        if (await fileHandle(path)) throw new Error('The private-folder file already exists');
        await write(path, bytes);
      });
    },
    list: (prefix) => listFiles(prefix, readFolder),
  };
}
