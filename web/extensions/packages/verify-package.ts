import type { PluginManifest } from '../host/manifest';
import { optionalText } from '../host/text-limits';
import { decodeBase64, encodeBase64, equalBytes } from './base64';
import { canonicalJson } from './canonical-json';
import { normalizePackage, type NormalizedPackage } from './normalize-package';
import { packageError } from './package-error';

export type VerificationMethod = 'signature' | 'hash' | 'developer';

export interface PackageVerification {
  readonly method: VerificationMethod;
  readonly fingerprint: string;
  /** Only for a signature: the signer's texts, trimmed and cut, empty when absent. */
  readonly publisher?: string;
  readonly keyId?: string;
}

/** What verification proved: the manifest is intact, and which key signed it or which digest it matches. */
export interface VerifiedPackage {
  readonly package: NormalizedPackage;
  readonly manifest: PluginManifest;
  /** SHA-256 of the canonical manifest, standard base64. */
  readonly packageDigest: string;
  readonly verification: PackageVerification;
}

export interface VerifyOptions {
  /** Accept a package with neither a signature nor a hash: only for a developer's own code. */
  allowUnsigned?: boolean;
  crypto?: Pick<Crypto, 'subtle'>;
}

interface PackageSignature {
  algorithm?: unknown;
  publicKey?: unknown;
  value?: unknown;
  keyFormat?: unknown;
  publisher?: unknown;
  keyId?: unknown;
}

const HEX_DIGEST = /^[0-9a-fA-F]{64}$/;
const ED25519 = { name: 'Ed25519' };

function decoded(text: unknown, subject: string): Uint8Array {
  const bytes = typeof text === 'string' ? decodeBase64(text) : null;
  if (!bytes) throw packageError('package', `${subject} is not valid base64`);
  return bytes;
}

function fingerprintOf(digest: Uint8Array): string {
  return encodeBase64(digest).replace(/=+$/, '').slice(0, 22);
}

function expectedDigest(integrity: unknown): Uint8Array {
  let digest: unknown = integrity;
  if (integrity !== null && typeof integrity === 'object') {
    const { algorithm, digest: given } = integrity as { algorithm?: unknown; digest?: unknown };
    if (String(algorithm).toUpperCase().replace('-', '') !== 'SHA256') throw packageError('package', 'Package integrity algorithm must be SHA-256');
    digest = given;
  } else if (typeof integrity === 'string' && integrity.startsWith('sha256-')) {
    digest = integrity.slice('sha256-'.length);
  }
  if (typeof digest !== 'string' || digest === '') throw packageError('package', 'Package integrity digest is required');
  if (HEX_DIGEST.test(digest)) return Uint8Array.from(digest.match(/../g)!, (pair) => parseInt(pair, 16));
  return decoded(digest, 'Package integrity digest');
}

function isUnsupported(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'NotSupportedError';
}

function signatureOf(value: unknown): PackageSignature {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw packageError('package', 'Package signature must be an object');
  const signature = value as PackageSignature;
  if (String(signature.algorithm).toLowerCase() !== 'ed25519') throw packageError('signature', 'Package signatures must use Ed25519');
  return signature;
}

// An Ed25519 public key has one SPKI form: this fixed header, then the 32 key bytes.
const ED25519_SPKI_HEADER = Uint8Array.of(0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00);

/** The 32 key bytes of an Ed25519 key in its SPKI form, or null for other bytes. */
function keyFromSpki(bytes: Uint8Array): Uint8Array | null {
  const header = bytes.subarray(0, ED25519_SPKI_HEADER.length);
  return bytes.length === ED25519_SPKI_HEADER.length + 32 && equalBytes(header, ED25519_SPKI_HEADER) ? bytes.slice(ED25519_SPKI_HEADER.length) : null;
}

/** Imports the signature's public key for verifying; "spki" keys in that form, any other as the raw 32 bytes. */
async function importSigningKey(subtle: SubtleCrypto, signature: PackageSignature, keyBytes: Uint8Array): Promise<CryptoKey> {
  const spki = signature.keyFormat === 'spki';
  try {
    return await subtle.importKey(spki ? 'spki' : 'raw', keyBytes as BufferSource, ED25519, false, ['verify']);
  } catch (error) {
    if (isUnsupported(error)) throw packageError('crypto', 'Signed package verification is unavailable on this device');
    // Some WebKit builds refuse an SPKI key whose first key byte is zero;
    // the same key imports by its raw bytes.
    const raw = spki ? keyFromSpki(keyBytes) : null;
    if (raw) return importSigningKey(subtle, { keyFormat: 'raw' }, raw);
    throw packageError('signature', 'The extension signing key is invalid');
  }
}

function subtleOf(crypto: Pick<Crypto, 'subtle'> | undefined): Partial<SubtleCrypto> | undefined {
  return crypto?.subtle;
}

/**
 * Checks a package before anything of it runs: the SHA-256 digest of its
 * canonical manifest must match its integrity field, and its Ed25519
 * signature, when it has one, must verify over the same bytes. A package
 * with neither passes only with `allowUnsigned`, as a developer install.
 */
export async function verifyExtensionPackage(value: unknown, { allowUnsigned = false, crypto = globalThis.crypto }: VerifyOptions = {}): Promise<VerifiedPackage> {
  const normalized = normalizePackage(value);
  const manifestBytes = new TextEncoder().encode(canonicalJson(normalized.manifest));
  const subtle = subtleOf(crypto);
  if (typeof subtle?.digest !== 'function') throw packageError('crypto', 'Secure package verification is unavailable on this device');
  const digest = new Uint8Array(await subtle.digest('SHA-256', manifestBytes));

  let verification: PackageVerification = { method: 'developer', fingerprint: fingerprintOf(digest) };
  if (normalized.integrity !== undefined) {
    if (!equalBytes(expectedDigest(normalized.integrity), digest)) {
      throw packageError('hash', 'The extension hash does not match its contents. The file may have been changed.');
    }
    verification = { method: 'hash', fingerprint: fingerprintOf(digest) };
  }
  if (normalized.signature !== undefined) {
    const signature = signatureOf(normalized.signature);
    if (typeof subtle.importKey !== 'function' || typeof subtle.verify !== 'function') {
      throw packageError('crypto', 'Signed package verification is unavailable on this device');
    }
    const keyBytes = decoded(signature.publicKey, 'Package public key');
    const signatureBytes = decoded(signature.value, 'Package signature');
    const key = await importSigningKey(subtle as SubtleCrypto, signature, keyBytes);
    const valid = await subtle.verify(ED25519, key, signatureBytes as BufferSource, manifestBytes).catch(() => false);
    if (!valid) throw packageError('signature', 'The extension signature does not match its contents');
    verification = {
      method: 'signature',
      fingerprint: fingerprintOf(new Uint8Array(await subtle.digest('SHA-256', keyBytes as BufferSource))),
      publisher: optionalText(typeof signature.publisher === 'string' ? signature.publisher.trim() : '', 100),
      keyId: optionalText(typeof signature.keyId === 'string' ? signature.keyId.trim() : '', 100),
    };
  } else if (verification.method === 'developer' && !allowUnsigned) {
    throw packageError('unsigned', 'This file is not signed and has no matching SHA-256 hash. Use Developer install only if you created or inspected it.');
  }

  const copy = JSON.parse(JSON.stringify(normalized)) as NormalizedPackage;
  return Object.freeze({
    package: copy,
    manifest: Object.freeze({ ...copy.manifest, capabilities: Object.freeze([...copy.manifest.capabilities]) }),
    packageDigest: encodeBase64(digest),
    verification: Object.freeze(verification),
  });
}

/**
 * The raw 32 bytes of the Ed25519 key that signed a package, whichever
 * encoding the package used, so keys can be compared across encodings.
 * Null when the package is not signed.
 */
export function signingKeyBytes(pkg: NormalizedPackage): Uint8Array | null {
  if (pkg.signature === undefined) return null;
  const signature = signatureOf(pkg.signature);
  const keyBytes = decoded(signature.publicKey, 'Package public key');
  const raw = signature.keyFormat === 'spki' ? keyFromSpki(keyBytes) : keyBytes;
  if (!raw) throw packageError('signature', 'The extension signing key is invalid');
  return raw;
}
