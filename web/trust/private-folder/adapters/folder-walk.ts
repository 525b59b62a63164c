// Path rules and the listing walk shared by the host's folder adapters.
import { compareCodeUnits } from '../errors';
import { PRIVATE_SYNC_LIMITS } from '../limits';

export const MAX_FOLDER_DEPTH = 12;

export interface FolderEntry {
  name: string;
  kind: 'file' | 'directory' | 'link';
}

/** The parts of a relative path ("/" or "\" separated, empty and "." parts dropped); ".." and control characters are refused. */
export function folderParts(path: string): string[] {
  const parts = path.split(/[/\\]/).filter((part) => part !== '' && part !== '.');
  // eslint-disable-next-line no-control-regex
  if (parts.some((part) => part === '..' || /[\u0000-\u001f]/.test(part))) {
    throw new Error('Private-folder paths must stay inside the chosen folder');
  }
  return parts;
}

/**
 * The sorted files below the chosen folder whose path starts with `prefix`:
 * the walk starts at the prefix itself when it ends with "/", else at its
 * parent folder, and never follows links. A missing folder lists nothing.
 */
export async function listFiles(prefix: string, readFolder: (parts: string[]) => Promise<FolderEntry[] | null>): Promise<string[]> {
  const parts = folderParts(prefix);
  const isFolder = /[/\\]$/.test(prefix);
  const wanted = parts.join('/') + (isFolder && parts.length > 0 ? '/' : '');
  const found: string[] = [];
  const walk = async (folder: string[], depth: number): Promise<void> => {
    const entries = await readFolder(folder);
    if (!entries) return;
    for (const entry of entries) {
      const path = [...folder, entry.name];
      if (entry.kind === 'directory') {
        if (depth >= MAX_FOLDER_DEPTH) throw new Error('The private-folder directory nesting limit was exceeded');
        await walk(path, depth + 1);
      } else if (entry.kind === 'file' && path.join('/').startsWith(wanted)) {
        found.push(path.join('/'));
        if (found.length > PRIVATE_SYNC_LIMITS.maxObjects) {
          throw new Error('The private folder contains too many revision objects; no partial listing was used');
        }
      }
    }
  };
  await walk(isFolder ? parts : parts.slice(0, -1), 0);
  return found.sort(compareCodeUnits);
}
