// What the private folder needs of its storage, and the checks on it.
import { PrivateSyncError } from './errors';

/** Storage of one chosen folder; paths are relative and "/"-separated. */
export interface FolderIO {
  /** The file's bytes or text, null when it does not exist. */
  read(path: string): Promise<Uint8Array | string | null>;
  /** Writes the whole file, creating its folders as needed. */
  write(path: string, bytes: Uint8Array): Promise<void>;
  /** Writes a new file; fails when the file exists. */
  create(path: string, bytes: Uint8Array): Promise<void>;
  /** The sorted relative paths of every file that starts with `prefix`. */
  list(prefix: string): Promise<string[]>;
}

export function checkFolderIO(io: unknown): FolderIO {
  const candidate = io as Partial<Record<keyof FolderIO, unknown>> | null;
  if (!candidate || !(['read', 'write', 'create', 'list'] as const).every((name) => typeof candidate[name] === 'function')) {
    throw new PrivateSyncError('INVALID_ADAPTER', 'A private-folder adapter needs read, write, exclusive create, and list callbacks.');
  }
  return candidate as FolderIO;
}
