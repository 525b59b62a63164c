// Bytes, base64url and strict UTF-8 JSON for the private folder's files.
import { PrivateSyncError, type PrivateSyncCode } from './errors';

const BASE64URL = /^[A-Za-z0-9_-]*$/;
const encoder = new TextEncoder();

export const utf8 = (text: string): Uint8Array<ArrayBuffer> => encoder.encode(text);

export function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** Decodes base64url without "=" fill; anything else is INVALID_ENVELOPE. */
export function fromBase64Url(text: unknown): Uint8Array<ArrayBuffer> {
  if (typeof text !== 'string' || !BASE64URL.test(text) || text.length % 4 === 1) {
    throw new PrivateSyncError('INVALID_ENVELOPE', 'Encrypted data contains invalid base64url.');
  }
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** A name of 43 base64url characters: the encoding of 32 bytes. */
export const NAME_PATTERN = '[A-Za-z0-9_-]{43}';
export const isRevisionName = (value: unknown): value is string => typeof value === 'string' && new RegExp(`^${NAME_PATTERN}$`).test(value);

/** A stored value as bytes: text is taken as UTF-8, null stays null. */
export function storedBytes(value: unknown): Uint8Array<ArrayBuffer> | null {
  if (value === null) return null;
  if (typeof value === 'string') return utf8(value);
  if (value instanceof Uint8Array) return new Uint8Array(value);
  if (value instanceof ArrayBuffer) return new Uint8Array(value.slice(0));
  throw new PrivateSyncError('INVALID_STORAGE_VALUE', 'Folder reads must return bytes, text, or null.');
}

/** A JSON object from strict UTF-8 (no byte-order mark, no invalid sequence), else the given error. */
export function parseJsonObject(bytes: Uint8Array, code: PrivateSyncCode, message: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes));
    if (value && typeof value === 'object' && !Array.isArray(value)) return value as Record<string, unknown>;
  } catch {
    // reported below
  }
  throw new PrivateSyncError(code, message);
}

export function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

/** Equality that looks at every byte whatever the first difference. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  let difference = a.length ^ b.length;
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) difference |= (a[i] ?? 0) ^ (b[i] ?? 0);
  return difference === 0;
}
