// A site as one password-encrypted file (".brindlemar-site"): the bundle as
// canonical JSON, sealed with AES-256-GCM under a PBKDF2-SHA-256 key.
// Decryption answers the whole site or fails; it never answers part of it.
import { bytesToBase64, canonicalBase64ToBytes } from '../core/base64';
import { canonicalJson } from './canonical-json';
import { checkSiteWebPath } from './site-paths';
import { checkNumber, isRecord, optionalText } from './text-rules';

export const DEFAULT_SITE_ITERATIONS = 310_000;
const MIN_ITERATIONS = 100_000;
const MAX_ITERATIONS = 10_000_000;
const DEFAULT_MIME = 'application/octet-stream';

export interface SiteArchiveEnvelope {
  version: 1;
  algorithm: 'AES-256-GCM';
  keyDerivation: 'PBKDF2-SHA-256';
  iterations: number;
  salt: string;
  iv: string;
  ciphertext: string;
}

export interface ArchivedSiteFile {
  path: string;
  mime: string;
  content: string | Uint8Array<ArrayBuffer>;
}

export interface RestoredSiteBundle {
  version: 1;
  manifest: unknown;
  files: ArchivedSiteFile[];
}

type CryptoLike = Pick<Crypto, 'subtle' | 'getRandomValues'>;

export interface EncryptOptions {
  cryptoImpl?: CryptoLike;
  iterations?: number;
  salt?: Uint8Array<ArrayBuffer>;
  iv?: Uint8Array<ArrayBuffer>;
}

function webCrypto(cryptoImpl: CryptoLike | undefined): CryptoLike {
  const crypto = cryptoImpl ?? globalThis.crypto;
  if (!crypto?.subtle || typeof crypto.getRandomValues !== 'function') throw new Error('Web Crypto is not available');
  return crypto;
}

function checkPassword(password: unknown): string {
  if (typeof password !== 'string' || password.length < 12 || password.length > 1024 || password.includes('\u0000')) {
    throw new Error('Publishing password must contain at least 12 characters');
  }
  return password;
}

function checkIterations(value: unknown): number {
  const iterations = checkNumber(value, MIN_ITERATIONS, MAX_ITERATIONS);
  if (!Number.isInteger(iterations)) throw new Error(`Expected a number between ${MIN_ITERATIONS} and ${MAX_ITERATIONS}`);
  return iterations;
}

async function deriveKey(crypto: CryptoLike, password: string, salt: Uint8Array<ArrayBuffer>, iterations: number, usage: KeyUsage): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, material, { name: 'AES-GCM', length: 256 }, false, [usage]);
}

const isBytes = (value: unknown): value is Uint8Array | ArrayBuffer => ArrayBuffer.isView(value) || value instanceof ArrayBuffer;
const asBytes = (value: Uint8Array | ArrayBuffer) => (ArrayBuffer.isView(value) ? new Uint8Array(value.buffer, value.byteOffset, value.byteLength) : new Uint8Array(value));
const byPath = (a: { path: string }, b: { path: string }) => a.path.localeCompare(b.path);

/** The canonical plaintext of a bundle: bytes as base64, text as it is. */
function archiveText(bundle: unknown): string {
  if (!isRecord(bundle) || !Array.isArray(bundle.files)) throw new Error('Publishing bundle is invalid');
  const files = bundle.files
    .map((file: unknown) => {
      if (!isRecord(file)) throw new Error('Publishing bundle is invalid');
      const bytes = isBytes(file.content);
      return {
        path: checkSiteWebPath(file.path),
        mime: optionalText(file.mime, 'Asset MIME type', 100) ?? DEFAULT_MIME,
        encoding: bytes ? 'base64' : 'utf8',
        content: bytes ? bytesToBase64(asBytes(file.content as Uint8Array)) : String(file.content ?? ''),
      };
    })
    .sort(byPath);
  return canonicalJson({ version: bundle.version ?? 1, manifest: bundle.manifest ?? null, files });
}

/** Seals a site bundle under the password; salt and nonce are random unless given. */
export async function encryptSiteArchive(bundle: unknown, password: unknown, options: EncryptOptions = {}): Promise<SiteArchiveEnvelope> {
  const secret = checkPassword(password);
  const crypto = webCrypto(options.cryptoImpl);
  const iterations = checkIterations(options.iterations ?? DEFAULT_SITE_ITERATIONS);
  const salt = options.salt ?? crypto.getRandomValues(new Uint8Array(16));
  const iv = options.iv ?? crypto.getRandomValues(new Uint8Array(12));
  if (!isBytes(salt) || !isBytes(iv) || salt.byteLength < 16 || iv.byteLength !== 12) throw new Error('Encryption salt or IV is invalid');
  const plaintext = new TextEncoder().encode(archiveText(bundle));
  const key = await deriveKey(crypto, secret, salt, iterations, 'encrypt');
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, plaintext));
  return {
    version: 1,
    algorithm: 'AES-256-GCM',
    keyDerivation: 'PBKDF2-SHA-256',
    iterations,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    ciphertext: bytesToBase64(ciphertext),
  };
}

function restoredFiles(contents: unknown): ArchivedSiteFile[] {
  if (!isRecord(contents) || contents.version !== 1 || !Array.isArray(contents.files) || contents.files.length === 0) {
    throw new Error('Encrypted site contents are invalid');
  }
  const seen = new Set<string>();
  const files = contents.files.map((file: unknown) => {
    if (!isRecord(file) || typeof file.content !== 'string' || (file.encoding !== 'utf8' && file.encoding !== 'base64')) {
      throw new Error('Encrypted site file is invalid');
    }
    const path = checkSiteWebPath(file.path);
    const folded = path.normalize('NFC').toLowerCase();
    if (seen.has(folded)) throw new Error('Encrypted site contains duplicate file paths');
    seen.add(folded);
    let content: string | Uint8Array<ArrayBuffer> = file.content;
    if (file.encoding === 'base64') {
      const bytes = canonicalBase64ToBytes(file.content);
      if (!bytes) throw new Error('Encrypted site binary content is invalid');
      content = bytes;
    }
    return { path, mime: optionalText(file.mime, 'Asset MIME type', 100) ?? DEFAULT_MIME, content };
  });
  for (const folded of seen) {
    const segments = folded.split('/');
    for (let length = 1; length < segments.length; length += 1) {
      if (seen.has(segments.slice(0, length).join('/'))) throw new Error('Encrypted site file conflicts with a directory');
    }
  }
  return files;
}

/**
 * The site sealed in an envelope. A wrong password or damaged data fails
 * inside Web Crypto with an error named "OperationError".
 */
export async function decryptSiteArchive(envelope: unknown, password: unknown, options: { cryptoImpl?: CryptoLike } = {}): Promise<RestoredSiteBundle> {
  if (!isRecord(envelope) || envelope.version !== 1 || envelope.algorithm !== 'AES-256-GCM' || envelope.keyDerivation !== 'PBKDF2-SHA-256') {
    throw new Error('Encrypted publishing envelope is unsupported');
  }
  const crypto = webCrypto(options.cryptoImpl);
  const iterations = checkIterations(envelope.iterations);
  const secret = checkPassword(password);
  const decode = (value: unknown) => (typeof value === 'string' ? canonicalBase64ToBytes(value) : null);
  const salt = decode(envelope.salt);
  const iv = decode(envelope.iv);
  const ciphertext = decode(envelope.ciphertext);
  if (!salt || !iv || salt.length < 16 || iv.length !== 12) throw new Error('Encryption salt or IV is invalid');
  if (!ciphertext) throw new Error('Encrypted publishing envelope is unsupported');
  const key = await deriveKey(crypto, secret, salt, iterations, 'decrypt');
  const plaintext = await crypto.subtle.decrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, ciphertext);
  let contents: unknown;
  try {
    contents = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plaintext));
  } catch {
    throw new Error('Encrypted site contents are invalid');
  }
  const files = restoredFiles(contents);
  return { version: 1, manifest: (contents as Record<string, unknown>).manifest ?? null, files };
}
