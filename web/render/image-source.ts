// Which image sources name a file beside the document.

// Addresses left as written: anything with a scheme, protocol-relative
// addresses and fragments.
const NOT_LOCAL = /^(?:[a-z][a-z0-9+.-]*:|\/\/|#)/i;

/** True for an image source that names a file relative to the document (or an absolute path). */
export function isLocalImageSource(source: string): boolean {
  return source !== '' && !NOT_LOCAL.test(source);
}
