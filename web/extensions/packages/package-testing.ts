// Packages made in tests: hashed, signed by a fresh Ed25519 key (raw or
// SPKI), or left unsigned.
import { webcrypto } from 'node:crypto';
import { canonicalJson } from './canonical-json';
import { normalizePackage, PACKAGE_FORMAT } from './normalize-package';

export const subtle = webcrypto.subtle as unknown as SubtleCrypto;
export const testCrypto = webcrypto as unknown as Crypto;

const base64 = (bytes: ArrayBuffer | Uint8Array) => Buffer.from(bytes as ArrayBuffer).toString('base64');

export function testManifest(extra: Record<string, unknown> = {}) {
  return { id: 'word-count', name: 'Word count', version: '1.2.0', description: 'Counts words.', source: 'void 0', capabilities: ['file.read', 'command.register'], ...extra };
}

function manifestBytes(manifest: Record<string, unknown>): Uint8Array {
  return new TextEncoder().encode(canonicalJson(normalizePackage({ format: PACKAGE_FORMAT, manifest }).manifest));
}

/** The SHA-256 of the manifest's canonical form, as 64 hexadecimal digits. */
export async function manifestDigest(manifest: Record<string, unknown>): Promise<Uint8Array> {
  return new Uint8Array(await subtle.digest('SHA-256', manifestBytes(manifest) as BufferSource));
}

export async function hashedPackage(manifest: Record<string, unknown>) {
  return { format: PACKAGE_FORMAT, manifest, integrity: Buffer.from(await manifestDigest(manifest)).toString('hex') };
}

export type SigningKey = CryptoKeyPair;

/** A fresh key pair; with `leadingZero`, one whose public key begins with a zero byte. */
export async function newSigningKey({ leadingZero = false } = {}): Promise<SigningKey> {
  for (;;) {
    const key = (await subtle.generateKey({ name: 'Ed25519' }, true, ['sign', 'verify'])) as CryptoKeyPair;
    if (!leadingZero || new Uint8Array(await subtle.exportKey('raw', key.publicKey))[0] === 0) return key;
  }
}

export async function signedPackage(manifest: Record<string, unknown>, key: SigningKey, keyFormat: 'raw' | 'spki' = 'raw') {
  const value = await subtle.sign({ name: 'Ed25519' }, key.privateKey, manifestBytes(manifest) as BufferSource);
  const publicKey = await subtle.exportKey(keyFormat, key.publicKey);
  return {
    format: PACKAGE_FORMAT,
    manifest,
    signature: { algorithm: 'Ed25519', publicKey: base64(publicKey), value: base64(value), keyFormat, publisher: ' Example Tools ', keyId: 'k1' },
  };
}
