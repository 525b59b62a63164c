// A folder held in memory, for tests and for trying the format out.
import { PrivateSyncError, compareCodeUnits } from './errors';
import { storedBytes } from './encoding';
import type { FolderIO } from './folder-io';

export interface MemoryFolderIO extends FolderIO {
  /** A copy of every stored file. */
  snapshot(): Map<string, Uint8Array>;
}

export function createMemoryFolderIO(initial: Record<string, Uint8Array | string> = {}): MemoryFolderIO {
  const files = new Map<string, Uint8Array>();
  for (const [path, value] of Object.entries(initial)) files.set(path, storedBytes(value) ?? new Uint8Array());
  return {
    async read(path) {
      const bytes = files.get(path);
      return bytes ? new Uint8Array(bytes) : null;
    },
    async write(path, bytes) {
      files.set(path, new Uint8Array(bytes));
    },
    async create(path, bytes) {
      if (files.has(path)) throw new PrivateSyncError('ALREADY_INITIALIZED', 'This folder already has a private-sync manifest.');
      files.set(path, new Uint8Array(bytes));
    },
    async list(prefix) {
      return [...files.keys()].filter((path) => path.startsWith(prefix)).sort(compareCodeUnits);
    },
    snapshot: () => new Map([...files].map(([path, bytes]) => [path, new Uint8Array(bytes)])),
  };
}
