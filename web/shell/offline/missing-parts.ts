// A part of the app loaded on demand (formulas, diagrams, exports, themes, a
// source language) that cannot be fetched, offline before the worker cached
// it, is said in the status bar rather than left to do nothing. Every part
// loaded on demand passes through the bundle's one loader, which dispatches
// the event below with the error its caller is about to receive: that error
// is reworded there, so the export or diagram that shows why it failed says
// the part is not available offline, never the browser's own fetch text.
import { lookupMessage } from '../../i18n';

/** What the bundle's loader of on-demand parts dispatches on the window when one fails to load. */
export const PART_LOAD_FAILED_EVENT = 'vite:preloadError';

/**
 * Says "not available offline yet" through `flash` each time a part fails to load, and gives the error that
 * the load still fails with (the event's `payload`) that text as its message.
 */
export function sayMissingParts(flash: (text: string) => void, target: Pick<Window, 'addEventListener'> = window): void {
  target.addEventListener(PART_LOAD_FAILED_EVENT, (event) => {
    const text = lookupMessage('offline.partMissing');
    const failure = (event as Event & { payload?: unknown }).payload;
    if (failure instanceof Error) failure.message = text;
    flash(text);
  });
}
