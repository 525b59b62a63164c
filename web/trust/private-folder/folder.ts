// Creating and opening a private folder.
import { PrivateSyncError } from './errors';
import { sameBytes, storedBytes } from './encoding';
import { checkFolderIO } from './folder-io';
import { subtle } from './keys';
import { MIN_PASSWORD_LENGTH, PRIVATE_SYNC_LIMITS } from './limits';
import { MANIFEST_PATH, createManifest, unlockManifest } from './manifest';
import { createSession, type PrivateFolderSession } from './session';

function checkPassword(password: unknown): string {
  if (typeof password !== 'string' || password.length === 0) {
    throw new PrivateSyncError('INVALID_PASSWORD', 'A private-folder password is required.');
  }
  return password;
}

/** Creates the manifest of a new folder and answers an open session on it. */
export async function initializePrivateFolder({
  io,
  password,
  iterations = PRIVATE_SYNC_LIMITS.defaultIterations,
}: {
  io: unknown;
  password: string;
  iterations?: number;
}): Promise<PrivateFolderSession> {
  const folder = checkFolderIO(io);
  subtle();
  if (Array.from(checkPassword(password)).length < MIN_PASSWORD_LENGTH) {
    throw new PrivateSyncError('WEAK_PASSWORD', 'Use a private-folder password with at least 12 characters.');
  }
  if (storedBytes(await folder.read(MANIFEST_PATH)) !== null) {
    throw new PrivateSyncError('ALREADY_INITIALIZED', 'This folder already has a private-sync manifest.');
  }
  const manifest = await createManifest(password, iterations);
  await folder.create(MANIFEST_PATH, manifest);
  const stored = storedBytes(await folder.read(MANIFEST_PATH));
  if (stored === null || !sameBytes(stored, manifest)) {
    throw new PrivateSyncError('STORAGE_WRITE_FAILED', 'The private-sync manifest was not stored exactly.');
  }
  return openPrivateFolder({ io: folder, password });
}

/** Unlocks a folder with its passphrase; the session holds only the two keys and the adapter. */
export async function openPrivateFolder({
  io,
  password,
  now = () => new Date(),
}: {
  io: unknown;
  password: string;
  now?: () => Date;
}): Promise<PrivateFolderSession> {
  const folder = checkFolderIO(io);
  subtle();
  checkPassword(password);
  const manifest = storedBytes(await folder.read(MANIFEST_PATH));
  if (manifest === null) throw new PrivateSyncError('NOT_INITIALIZED', 'This folder is not initialized for private sync.');
  const keys = await unlockManifest(manifest, password);
  return createSession(folder, keys, now);
}
