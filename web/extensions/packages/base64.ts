// Base64 texts in packages: standard or URL-safe alphabet, padding optional.

const BASE64_TEXT = /^[A-Za-z0-9+/_-]*={0,2}$/;

/** The bytes of `text`, or null when it is not base64 or base64url. */
export function decodeBase64(text: string): Uint8Array | null {
  if (!BASE64_TEXT.test(text)) return null;
  const body = text.replace(/=+$/, '').replace(/-/g, '+').replace(/_/g, '/');
  if (body.length % 4 === 1) return null;
  try {
    return Uint8Array.from(atob(body.padEnd(Math.ceil(body.length / 4) * 4, '=')), (char) => char.charCodeAt(0));
  } catch {
    return null;
  }
}

/** Standard base64 with its trailing "=". */
export function encodeBase64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode(...bytes));
}

/** Whether two byte strings are equal, looking at every byte whatever the first difference. */
export function equalBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let index = 0; index < a.length; index += 1) difference |= a[index] ^ b[index];
  return difference === 0;
}
