/**
 * Browser Library documents held only in memory, lost when the page closes
 * unless downloaded. Empty paths are ignored; paths compare as strings.
 */
export interface TemporaryDocuments {
  mark(path: unknown): void;
  /** The document was secured (downloaded, moved off memory storage). */
  protect(path: unknown): void;
  /** Follows a rename, only when `from` was marked. */
  move(from: unknown, to: unknown): void;
  has(path: unknown): boolean;
  readonly hasAny: boolean;
  readonly size: number;
}

export function createTemporaryDocuments(): TemporaryDocuments {
  const paths = new Set<string>();
  return Object.freeze({
    mark(path: unknown) {
      if (path) paths.add(String(path));
    },
    protect(path: unknown) {
      if (path) paths.delete(String(path));
    },
    move(from: unknown, to: unknown) {
      if (!paths.delete(String(from))) return;
      if (to) paths.add(String(to));
    },
    has: (path: unknown) => paths.has(String(path)),
    get hasAny() {
      return paths.size > 0;
    },
    get size() {
      return paths.size;
    },
  });
}

/** The page's one set of temporary browser documents. */
export const temporaryDocuments = createTemporaryDocuments();
