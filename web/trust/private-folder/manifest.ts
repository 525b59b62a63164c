// The folder's plain manifest: the key-derivation settings and the record
// that tells a right passphrase from a wrong one.
import { PrivateSyncError } from './errors';
import { constantTimeEqual, fromBase64Url, parseJsonObject, toBase64Url, utf8 } from './encoding';
import { deriveKeys, randomBytes, seal, unseal, type FolderKeys } from './keys';
import { MAX_ITERATIONS, MAX_MANIFEST_BYTES, MIN_ITERATIONS } from './limits';

export const PRIVATE_ROOT = '.brindlemar-private/';
export const MANIFEST_PATH = `${PRIVATE_ROOT}manifest.json`;
export const OBJECTS_PREFIX = `${PRIVATE_ROOT}objects/`;

// Fixed for every folder of this format: changing either text makes every
// existing folder refuse its passphrase.
const KEY_CHECK_TEXT = utf8('brindlemar-private-folder key check v1');
const KEY_CHECK_LABEL = utf8('brindlemar-private-keycheck:v01');

const invalid = (message: string) => new PrivateSyncError('INVALID_MANIFEST', message);

function checkIterations(iterations: unknown): number {
  if (!Number.isSafeInteger(iterations) || (iterations as number) < MIN_ITERATIONS || (iterations as number) > MAX_ITERATIONS) {
    throw invalid('The private-folder work factor is outside safe bounds.');
  }
  return iterations as number;
}

/**
 * The manifest's bytes for a new folder. The passphrase is taken in Unicode
 * normal form C, so the same accented text typed on another system, which
 * may send it decomposed, gives the same keys.
 */
export async function createManifest(password: string, iterations: number): Promise<Uint8Array<ArrayBuffer>> {
  checkIterations(iterations);
  const salt = randomBytes(16);
  const keys = await deriveKeys(password.normalize('NFC'), salt, iterations);
  const keyCheck = await seal(keys, KEY_CHECK_TEXT, KEY_CHECK_LABEL);
  const manifest = {
    format: 'brindlemar-private-folder',
    version: 1,
    kdf: { name: 'PBKDF2', hash: 'SHA-256', iterations, salt: toBase64Url(salt) },
    cipher: { name: 'AES-GCM', keyLength: 256, tagLength: 128 },
    keyCheck,
    storage: { model: 'immutable-revision-dag', objects: `${OBJECTS_PREFIX}<opaque-id>/<revision>.spx` },
  };
  return utf8(`${JSON.stringify(manifest)}\n`);
}

const record = (value: unknown): Record<string, unknown> => {
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw invalid('The private-folder manifest is invalid.');
  return value as Record<string, unknown>;
};

/**
 * The keys the passphrase gives for this manifest: in normal form C first,
 * then as typed, which opens folders made before passphrases were normalised.
 * A wrong passphrase is AUTHENTICATION_FAILED.
 */
export async function unlockManifest(bytes: Uint8Array, password: string): Promise<FolderKeys> {
  if (bytes.length > MAX_MANIFEST_BYTES) throw invalid('The private-folder manifest is too large.');
  const manifest = parseJsonObject(bytes, 'INVALID_MANIFEST', 'The private-folder manifest is invalid.');
  const kdf = record(manifest.kdf);
  const cipher = record(manifest.cipher);
  const keyCheck = record(manifest.keyCheck);
  if (
    manifest.format !== 'brindlemar-private-folder' ||
    manifest.version !== 1 ||
    kdf.name !== 'PBKDF2' ||
    kdf.hash !== 'SHA-256' ||
    cipher.name !== 'AES-GCM' ||
    cipher.tagLength !== 128
  ) {
    throw invalid('The private-folder manifest is unsupported.');
  }
  const iterations = checkIterations(kdf.iterations);
  let salt: Uint8Array<ArrayBuffer>;
  try {
    salt = fromBase64Url(kdf.salt);
  } catch {
    throw invalid('The private-folder salt is invalid.');
  }
  if (salt.length !== 16) throw invalid('The private-folder salt is invalid.');
  const composed = password.normalize('NFC');
  try {
    return await checkedKeys(composed, salt, iterations, keyCheck);
  } catch (error) {
    if (composed === password || !(error instanceof PrivateSyncError) || error.code !== 'AUTHENTICATION_FAILED') throw error;
    return checkedKeys(password, salt, iterations, keyCheck);
  }
}

/** The keys `password` gives, when they open the manifest's key check. */
async function checkedKeys(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number, keyCheck: Record<string, unknown>): Promise<FolderKeys> {
  const keys = await deriveKeys(password, salt, iterations);
  let text: Uint8Array;
  try {
    text = await unseal(keys, { iv: keyCheck.iv, ciphertext: keyCheck.ciphertext }, KEY_CHECK_LABEL);
  } catch (error) {
    if (error instanceof PrivateSyncError && error.code === 'INTEGRITY_FAILED') {
      throw new PrivateSyncError('AUTHENTICATION_FAILED', error.message);
    }
    throw error;
  }
  if (!constantTimeEqual(text, KEY_CHECK_TEXT)) throw new PrivateSyncError('AUTHENTICATION_FAILED', 'The private-folder password is incorrect.');
  return keys;
}
