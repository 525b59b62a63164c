// Kinds of browser-edition paths the save rules tell apart.

const LIBRARY = 'web:/Browser Library/';

/** A document kept in the Browser Library (a private draft). */
export function isBrowserLibraryPath(path: string | null | undefined): path is string {
  return typeof path === 'string' && path.startsWith(LIBRARY);
}

/** A private draft: made in the Library's "Drafts", unlike the notes copied in or dropped there. */
export function isBrowserDraftPath(path: string): boolean {
  return path.startsWith(`${LIBRARY}Drafts/`);
}

/** Untitled, or kept in the Browser Library: saved automatically as a private draft. */
export function isPrivateDocument(path: string | null | undefined): boolean {
  return !path || isBrowserLibraryPath(path);
}

/** A file opened from the device: its own name cannot be changed by the browser. */
export function isDeviceFilePath(path: string | null | undefined): boolean {
  return typeof path === 'string' && /^web:\/(Open files|Saved files|Launched files)\/[^/]+$/.test(path);
}
