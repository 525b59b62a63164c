// SHA-256 digests through Web Crypto, for prompt hashes and document hashes.

/** The part of Web Crypto the ledger uses. */
export interface CryptoLike {
  subtle?: Pick<SubtleCrypto, 'digest'>;
  randomUUID?: () => string;
}

/** The digest service of `crypto` (default the page's), or a failure saying it is missing. */
export function subtleOf(crypto: CryptoLike | undefined): Pick<SubtleCrypto, 'digest'> {
  const subtle = (crypto ?? globalThis.crypto)?.subtle;
  if (!subtle || typeof subtle.digest !== 'function') throw new TypeError('Web Crypto SHA-256 is unavailable.');
  return subtle;
}

/** The lowercase hexadecimal SHA-256 of the UTF-8 bytes of `text`. */
export async function sha256Hex(text: string, subtle: Pick<SubtleCrypto, 'digest'>): Promise<string> {
  const digest = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
