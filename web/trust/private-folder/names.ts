// Document names inside the private folder: relative, "/"-separated, NFC.
import { PrivateSyncError } from './errors';

const MAX_NAME_LENGTH = 4096;

/** The normalised name, or INVALID_PATH. */
export function normaliseDocumentName(name: unknown): string {
  if (typeof name !== 'string' || name.length === 0 || name.length > MAX_NAME_LENGTH || name.includes('\0')) {
    throw new PrivateSyncError('INVALID_PATH', 'Document path is empty or too long.');
  }
  let path = name.normalize('NFC').replace(/\\/g, '/');
  if (path.startsWith('./')) path = path.slice(2);
  if (path.startsWith('/') || /^[A-Za-z]:\//.test(path)) {
    throw new PrivateSyncError('INVALID_PATH', 'Private-folder paths must be relative.');
  }
  if (path.split('/').some((part) => part === '' || part === '.' || part === '..')) {
    throw new PrivateSyncError('INVALID_PATH', 'Private-folder paths cannot escape their folder.');
  }
  return path;
}
