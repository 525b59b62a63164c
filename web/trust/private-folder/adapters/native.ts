// A private folder on the desktop, over the shell's file-system service.
import type { FolderIO } from '../folder-io';
import { folderParts, listFiles, type FolderEntry } from './folder-walk';

/** The shell's file operations the adapter uses; paths are absolute. */
export interface NativeFileService {
  readDir(path: string): Promise<{ name: string; isDirectory: boolean; isFile: boolean; isSymlink: boolean }[]>;
  exists(path: string): Promise<boolean>;
  readFile(path: string): Promise<Uint8Array>;
  /** Creates the folder and its missing parents. */
  mkdir(path: string): Promise<void>;
  /** Replaces the whole file at once; with `createNew`, fails when it exists. */
  writeFile(path: string, bytes: Uint8Array, options?: { createNew?: boolean }): Promise<void>;
}

export function nativeSyncFolderAdapter(folder: string, fs: NativeFileService): FolderIO {
  const root = folder.replace(/\/+$/, '') || '/';
  const at = (parts: string[]) => [root === '/' ? '' : root, ...parts].join('/') || '/';
  const put = async (path: string, bytes: Uint8Array, createNew: boolean) => {
    const parts = folderParts(path);
    if (parts.length === 0) throw new Error('A private-folder file path is required');
    await fs.mkdir(at(parts.slice(0, -1)));
    await fs.writeFile(at(parts), bytes, createNew ? { createNew } : undefined);
  };
  const readFolder = async (parts: string[]): Promise<FolderEntry[] | null> => {
    if (!(await fs.exists(at(parts)))) return null;
    return (await fs.readDir(at(parts))).map((entry) => ({
      name: entry.name,
      kind: entry.isSymlink ? 'link' : entry.isDirectory ? 'directory' : entry.isFile ? 'file' : 'link',
    }));
  };
  return {
    async read(path) {
      const file = at(folderParts(path));
      return (await fs.exists(file)) ? fs.readFile(file) : null;
    },
    write: (path, bytes) => put(path, bytes, false),
    create: (path, bytes) => put(path, bytes, true),
    list: (prefix) => listFiles(prefix, readFolder),
  };
}
