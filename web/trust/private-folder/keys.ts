// The folder's two keys and the sealing of records. The passphrase gives 64
// bytes through PBKDF2-HMAC-SHA-256: the first half is the AES-GCM key, the
// second the HMAC key that turns document names into opaque ids. Neither
// key can be exported, and the derived bytes are zeroed once imported.
import { PrivateSyncError } from './errors';
import { fromBase64Url, toBase64Url, utf8 } from './encoding';

export interface FolderKeys {
  readonly encryption: CryptoKey;
  readonly identity: CryptoKey;
}

export interface SealedRecord {
  iv: string;
  ciphertext: string;
}

export function subtle(): SubtleCrypto {
  const crypto = globalThis.crypto;
  if (!crypto?.subtle || typeof crypto.getRandomValues !== 'function') {
    throw new PrivateSyncError('CRYPTO_UNAVAILABLE', 'Web Crypto is unavailable in this environment.');
  }
  return crypto.subtle;
}

export const randomBytes = (size: number): Uint8Array<ArrayBuffer> => globalThis.crypto.getRandomValues(new Uint8Array(size));

export async function deriveKeys(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<FolderKeys> {
  const crypto = subtle();
  const material = await crypto.importKey('raw', utf8(password), 'PBKDF2', false, ['deriveBits']);
  const derived = new Uint8Array(await crypto.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, material, 512));
  try {
    const encryption = await crypto.importKey('raw', derived.subarray(0, 32), { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    const identity = await crypto.importKey('raw', derived.subarray(32), { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
    return Object.freeze({ encryption, identity });
  } finally {
    derived.fill(0);
  }
}

export async function seal(keys: FolderKeys, plaintext: Uint8Array<ArrayBuffer>, data: Uint8Array<ArrayBuffer>): Promise<SealedRecord> {
  const iv = randomBytes(12);
  const ciphertext = await subtle().encrypt({ name: 'AES-GCM', iv, additionalData: data, tagLength: 128 }, keys.encryption, plaintext);
  return { iv: toBase64Url(iv), ciphertext: toBase64Url(new Uint8Array(ciphertext)) };
}

/** The plaintext of a record; one that fails to authenticate is INTEGRITY_FAILED. */
export async function unseal(keys: FolderKeys, record: { iv: unknown; ciphertext: unknown }, data: Uint8Array<ArrayBuffer>): Promise<Uint8Array> {
  const iv = fromBase64Url(record.iv);
  const ciphertext = fromBase64Url(record.ciphertext);
  if (iv.length !== 12 || ciphertext.length < 16) {
    throw new PrivateSyncError('INVALID_ENVELOPE', 'An encrypted revision envelope is invalid.');
  }
  try {
    return new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv, additionalData: data, tagLength: 128 }, keys.encryption, ciphertext));
  } catch {
    throw new PrivateSyncError('INTEGRITY_FAILED', 'Encrypted data could not be authenticated.');
  }
}

export async function documentId(keys: FolderKeys, normalisedName: string): Promise<string> {
  return toBase64Url(new Uint8Array(await subtle().sign('HMAC', keys.identity, utf8(normalisedName))));
}

export async function sha256Name(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  return toBase64Url(new Uint8Array(await subtle().digest('SHA-256', bytes)));
}
