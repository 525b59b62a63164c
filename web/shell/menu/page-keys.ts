// Keys the page handles itself: F1, Mod+K and Mod+F everywhere, and in the
// browser edition the chord table that stands in for the menu's accelerators.
import type { ActionRequest } from './actions';

/** The browser edition's chords and the actions they run. */
export const BROWSER_SHORTCUTS: Readonly<Record<string, string>> = Object.freeze({
  'Mod+n': 'new',
  'Mod+o': 'open-file',
  'Mod+Shift+o': 'open-folder',
  'Mod+s': 'save',
  'Mod+Shift+s': 'save-as',
  'Mod+Shift+d': 'review-changes',
  'Mod+e': 'export-html',
  'Mod+p': 'export-pdf',
  'Mod+Shift+h': 'replace',
  'Mod+Shift+l': 'toggle-sidebar',
  'Mod+Shift+e': 'sidebar-tab-files',
  'Mod+Shift+1': 'sidebar-tab-outline',
  'Mod+Shift+f': 'sidebar-tab-search',
  'Mod+/': 'source-mode',
  'Mod+Alt+f': 'focus-mode',
  'Mod+Alt+t': 'typewriter-mode',
  'Mod+Alt+r': 'reading-mode',
});

type KeyLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/**
 * The chord of a key event with Cmd or Ctrl held ("Mod", "Alt", "Shift",
 * then the key), or null without them. The key comes from the physical key
 * where it names a letter or a digit, so Shift+1 stays "1" on any layout.
 */
export function keyChord(event: KeyLike): string | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const letter = /^Key([A-Z])$/.exec(event.code ?? '');
  const digit = /^Digit([0-9])$/.exec(event.code ?? '');
  const key = letter ? letter[1].toLowerCase() : digit ? digit[1] : event.key.length === 1 ? event.key.toLowerCase() : event.key;
  return ['Mod', event.altKey ? 'Alt' : '', event.shiftKey ? 'Shift' : '', key].filter(Boolean).join('+');
}

export interface PageKeyOptions {
  browser: boolean;
  runAction(request: ActionRequest): unknown;
  openHelp(): unknown;
  openPalette(): unknown;
  openFind(): unknown;
  target?: Document;
}

/** Installs the page's key handlers for the page's life. */
export function installPageKeys(options: PageKeyOptions): void {
  const target = options.target ?? document;
  target.addEventListener('keydown', (event) => {
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    let run: (() => unknown) | null = null;
    if (event.key === 'F1') run = options.openHelp;
    else if (mod && !event.altKey && key === 'k') run = options.openPalette;
    else if (mod && !event.altKey && !event.shiftKey && key === 'f') run = options.openFind;
    if (!run) return;
    event.preventDefault();
    void Promise.resolve().then(run).catch((error) => console.error('command failed', error));
  });
  if (!options.browser) return;
  target.addEventListener('keydown', (event) => {
    const chord = keyChord(event);
    const action = chord ? BROWSER_SHORTCUTS[chord] : undefined;
    if (!action) return;
    event.preventDefault();
    void Promise.resolve(options.runAction({ action })).catch((error) => console.error('command failed', error));
  });
}
