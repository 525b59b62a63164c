// The settings that let the browser edition reopen the last document on the
// next visit, and how start-up reads them.
import type { AppSettings } from '../settings/settings-store';

export const BROWSER_LIBRARY = 'web:/Browser Library';

/** True for a path inside the Browser Library (not the root itself). */
export function isInBrowserLibrary(path: string | null | undefined): path is string {
  return typeof path === 'string' && path.startsWith(`${BROWSER_LIBRARY}/`);
}

/** The two continuation settings for the document now open (none: both null). */
export function browserContinuation(path: string | null | undefined): Pick<AppSettings, 'browserLastDocument' | 'browserLastPrivateDocument'> {
  return {
    browserLastDocument: path || null,
    browserLastPrivateDocument: isInBrowserLibrary(path) ? path : null,
  };
}

/** The document the last visit left open, or null. */
export function storedBrowserDocument(settings: Partial<AppSettings>): string | null {
  return settings.browserLastDocument || settings.browserLastPrivateDocument || null;
}

export type BrowserRestoreDecision = 'restore' | 'reconnect' | 'unavailable';

/** What start-up does with the read of the stored document. */
export function browserRestoreDecision(read: { ok: boolean; needsPermission?: boolean } | null | undefined): BrowserRestoreDecision {
  if (read?.ok) return 'restore';
  return read?.needsPermission ? 'reconnect' : 'unavailable';
}
