// Which image sources name a file beside the document, and how such an image
// is shown until the program has read its file.

// Addresses left as written: anything with a scheme, protocol-relative
// addresses and fragments.
const NOT_LOCAL = /^(?:[a-z][a-z0-9+.-]*:|\/\/|#)/i;

/** True for an image source that names a file relative to the document (or an absolute path). */
export function isLocalImageSource(source: string): boolean {
  return source !== '' && !NOT_LOCAL.test(source);
}

// An empty data address: no request leaves the page, and the picture stays
// broken (its text shown) until the file is read, as a missing file would.
const PENDING_PREFIX = 'data:,#brindlemar-image=';

/**
 * The source an element shows for a document's image before its file is
 * read: a local source written as is would be requested from the page's own
 * server, where it names nothing. Other sources come back unchanged.
 */
export function pendingImageSource(source: string): string {
  return isLocalImageSource(source) ? PENDING_PREFIX + encodeURIComponent(source) : source;
}

/** The document's source held by a pending image source; null for any other source. */
export function pendingImageReference(source: string): string | null {
  if (!source.startsWith(PENDING_PREFIX)) return null;
  try {
    return decodeURIComponent(source.slice(PENDING_PREFIX.length));
  } catch {
    return null;
  }
}
