// How a document's reference to a local file (a link target or an image
// source) becomes a file path. Links, pictures and exported images all decode
// their references here, so every one of them refuses the same paths.

const ABSOLUTE = /^([A-Za-z]:[\\/]|[\\/])/;

/** Whether a decoded path is absolute (from the root, or after a drive letter). */
export function isAbsoluteLocalPath(path: string): boolean {
  return ABSOLUTE.test(path);
}

/**
 * The path a reference names: query and fragment dropped, percent-decoded.
 * Null when an escape is malformed or the path holds a NUL character (raw or
 * as "%00"): the system would stop reading the path at the NUL and open
 * another file than the one every check looked at.
 */
export function decodeLocalReference(reference: string): string | null {
  let path: string;
  try {
    path = decodeURIComponent(reference.replace(/[?#].*$/s, ''));
  } catch {
    // A malformed escape names no file.
    return null;
  }
  return path.includes('\0') ? null : path;
}
