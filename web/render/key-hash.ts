// FNV-1a over the Unicode code points of a text, written in base 36.
// Used for stable ids (diagram placeholders, citation slugs) and shared by
// every module that needs a short key for a piece of text.

const OFFSET_BASIS = 2166136261;
const PRIME = 16777619;

/** The 32-bit FNV-1a hash of `text`, each whole code point XOR-ed in, in base 36. */
export function keyHash(text: string): string {
  let hash = OFFSET_BASIS;
  for (const char of text) {
    hash ^= char.codePointAt(0) ?? 0;
    hash = Math.imul(hash, PRIME) >>> 0;
  }
  return (hash >>> 0).toString(36);
}
