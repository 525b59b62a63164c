// What every dialog over the page does with the focus and the page: shown at
// its overlay level and taking the document's keys, Tab kept among its own
// controls, and the focus given back where it was once it is hidden.
import { isCovered, overlayShown, type OverlayEntry } from './overlay-layers';

/**
 * Remembers the element that has the focus now. The returned function gives
 * the focus back to it, unless it has left the page meanwhile.
 */
export function rememberFocus(): (options?: FocusOptions) => void {
  const previous = document.activeElement;
  return (options) => {
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus(options);
  };
}

/**
 * Appends `overlay` to the page, records `entry` as open and hands the
 * document's keys to `onKey`. The returned function undoes each of these and
 * gives the focus back to the element that had it before (see `rememberFocus`).
 */
export function showPanelOverlay(overlay: HTMLElement, entry: OverlayEntry, onKey: (event: KeyboardEvent) => void): (options?: FocusOptions) => void {
  const returnFocus = rememberFocus();
  document.body.append(overlay);
  document.addEventListener('keydown', onKey);
  const release = overlayShown(entry);
  return (options) => {
    document.removeEventListener('keydown', onKey);
    overlay.remove();
    release();
    returnFocus(options);
  };
}

/**
 * Answers Tab (Shift+Tab) by moving the focus to the next (previous) of
 * `stops`, from the last back to the first and the other way round; from
 * outside them, to the first (last). With no stops, the key is left alone.
 */
export function cycleFocus(event: KeyboardEvent, stops: readonly HTMLElement[]): void {
  if (stops.length === 0) return;
  const index = stops.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (index <= 0 ? stops.length - 1 : index - 1) : index === stops.length - 1 ? 0 : index + 1;
  event.preventDefault();
  stops[next]!.focus();
}

/**
 * Keeps Tab (Shift+Tab) among `stops` at their ends only: from the last one
 * or from outside them to the first (from the first or outside to the last).
 * Between them the page's own order moves the focus.
 */
export function wrapFocus(event: KeyboardEvent, stops: readonly HTMLElement[]): void {
  if (stops.length === 0) return;
  const index = stops.indexOf(document.activeElement as HTMLElement);
  const last = stops.length - 1;
  if (event.shiftKey && index <= 0) {
    event.preventDefault();
    stops[last]!.focus();
  } else if (!event.shiftKey && (index === last || index === -1)) {
    event.preventDefault();
    stops[0]!.focus();
  }
}

/** What a panel does with the keys it takes at the document. */
export interface PanelKeys {
  /** Escape: closes the panel, or stops what it is doing. */
  escape(): void;
  /** The controls Tab moves among, in order. */
  stops(): readonly HTMLElement[];
  /** Any other key. */
  other?(event: KeyboardEvent): void;
}

/**
 * The document's key handler of the panel `entry` names, for
 * `showPanelOverlay`: idle while the panel is not shown (see
 * `OverlayEntry.isShown`) or a higher overlay covers it.
 */
export function panelKeys(entry: OverlayEntry, keys: PanelKeys): (event: KeyboardEvent) => void {
  return (event) => {
    if ((entry.isShown && !entry.isShown()) || isCovered(entry)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      keys.escape();
    } else if (event.key === 'Tab') cycleFocus(event, keys.stops());
    else keys.other?.(event);
  };
}
