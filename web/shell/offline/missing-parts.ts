// A part of the app loaded on demand (formulas, diagrams, exports, themes, a
// source language) that cannot be fetched, offline before the worker cached
// it, is said in the status bar rather than left to do nothing.
import { lookupMessage } from '../../i18n';

/** What the bundle's loader of on-demand parts dispatches on the window when one fails to load. */
export const PART_LOAD_FAILED_EVENT = 'vite:preloadError';

/** Says "not available offline yet" through `flash` each time a part fails to load; the load still fails for its caller. */
export function sayMissingParts(flash: (text: string) => void, target: Pick<Window, 'addEventListener'> = window): void {
  target.addEventListener(PART_LOAD_FAILED_EVENT, () => flash(lookupMessage('offline.partMissing')));
}
