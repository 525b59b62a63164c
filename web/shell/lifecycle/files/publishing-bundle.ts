// What the publishing choosers and the bundle saver take, on the desktop and
// in the browser alike.

export interface PublishingFileOptions {
  mode?: 'open' | 'save';
  accept?: string[];
  suggestedName?: string;
  format?: string;
  multiple?: boolean;
  read?: boolean;
}

export interface BundleFile {
  path: string;
  content: string | Uint8Array | ArrayBuffer;
}

export interface PublishingBundleOptions {
  kind?: string;
  suggestedName?: string;
  envelope?: unknown;
  bundle?: { files?: BundleFile[] };
  signal?: AbortSignal;
}

/** A file chosen with its text read; the browser's plain file input gives no path. */
export interface PublishingFileContent {
  path?: string;
  name: string;
  relativePath: string;
  content: string;
}

/** A chooser's answer: a path, paths, files with their text, or null when cancelled. */
export type ChosenPublishingFiles = string | string[] | PublishingFileContent[] | null;

export type PublishingBundleResult =
  | { cancelled: true }
  | { ok: true; outputPath?: string; filesWritten?: number; message: string }
  | { ok: false; error: string };

const CONTROL = /[\u0000-\u001f]/;

/** The segments of a bundle file's path; a path that could leave the site's folder is refused. */
export function checkBundlePath(path: string): string[] {
  const segments = String(path ?? '').replace(/\\/g, '/').split('/');
  if (segments.some((segment) => segment === '' || segment === '.' || segment === '..' || CONTROL.test(segment))) {
    throw new Error('A publish bundle contains an unsafe path');
  }
  return segments;
}

/** The chooser's extensions: `accept` without leading full stops, empty entries dropped. */
export function publishingExtensions(accept: string[] | undefined): string[] {
  return (accept ?? []).map((entry) => String(entry).replace(/^\./, '')).filter(Boolean);
}
