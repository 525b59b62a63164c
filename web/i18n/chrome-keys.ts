// Keys of the texts marked up in the entry page: generated from the English
// text, so that a changed text gets a new key and every translation must follow.
// Build-time helper (Node): it hashes with node:crypto.
import { createHash } from 'node:crypto';

/** `editor.chrome.<kind>.<slug>-<8 hex>`: slug = first seven a–z/0–9 words, hex = SHA-256 of the text. */
export function chromeMessageKey(kind: string, english: string): string {
  const slug = (english.toLowerCase().match(/[a-z0-9]+/g) ?? []).slice(0, 7).join('-');
  const digest = createHash('sha256').update(english, 'utf8').digest('hex').slice(0, 8);
  return `editor.chrome.${kind}.${slug}-${digest}`;
}
