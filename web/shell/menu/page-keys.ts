// Keys the page handles itself: F1, Mod+K, Mod+F and the accelerators of
// the action table that the edition offers. The desktop window lets its
// menu's accelerators reach the page first, so a shortcut acts after the
// keys typed ahead of it. A key taken here is the application's: it is
// caught before the editors see it, so a shortcut never also runs an
// editor command bound to the same keys.
import { ACTION_IDS, actionDefinition, type ActionId, type Edition } from './action-table';
import type { ActionRequest } from './actions';

/** The keys handled in both editions, ahead of the chord table. */
const GLOBAL_KEY_ACTIONS: readonly ActionId[] = ['help', 'command-palette', 'find'];

/**
 * The chord of an accelerator that holds CmdOrCtrl or Ctrl ("CmdOrCtrl+Shift+O"
 * → "Mod+Shift+o"), in the form `keyChord` gives key events; null for others.
 */
export function acceleratorChord(accelerator: string): string | null {
  const parts = accelerator.split('+');
  const key = parts.pop() ?? '';
  if (!parts.includes('CmdOrCtrl') && !parts.includes('Ctrl')) return null;
  return ['Mod', parts.includes('Alt') ? 'Alt' : '', parts.includes('Shift') ? 'Shift' : '', key.length === 1 ? key.toLowerCase() : key].filter(Boolean).join('+');
}

/** The chords of the actions `offered` and the actions they run, except the keys handled in both editions. */
function shortcutTable(offered: (editions: Edition) => boolean): Readonly<Record<string, ActionId>> {
  return Object.freeze(
    Object.fromEntries(
      ACTION_IDS.flatMap((id) => {
        const { accelerator, editions } = actionDefinition(id);
        const chord = accelerator && offered(editions) && !GLOBAL_KEY_ACTIONS.includes(id) ? acceleratorChord(accelerator) : null;
        return chord ? [[chord, id]] : [];
      }),
    ),
  );
}

/** The browser edition's chords: the accelerator of every action both editions offer. */
export const BROWSER_SHORTCUTS = shortcutTable((editions) => editions === 'both');

/** The desktop window's chords: every accelerator its menu shows. */
export const DESKTOP_SHORTCUTS = shortcutTable(() => true);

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

/** The action a key event starts on this page, or null. */
export function pageKeyAction(event: KeyLike, browser: boolean): ActionId | null {
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (event.key === 'F1') return 'help';
  if (mod && !event.altKey && key === 'k') return 'command-palette';
  if (mod && !event.altKey && !event.shiftKey && key === 'f') return 'find';
  const chord = keyChord(event);
  const shortcuts = browser ? BROWSER_SHORTCUTS : DESKTOP_SHORTCUTS;
  return chord && Object.hasOwn(shortcuts, chord) ? shortcuts[chord] : null;
}

export interface PageKeyOptions {
  browser: boolean;
  runAction(request: ActionRequest): unknown;
  target?: Document;
}

/**
 * Installs the page's key handler for the page's life. It listens in the
 * capture phase and stops a matched key there, so neither editor's keymap
 * receives it. The key of an action that is not available is stopped as
 * well: it does nothing until the action is, and never means something
 * else in the meantime.
 */
export function installPageKeys(options: PageKeyOptions): void {
  const target = options.target ?? document;
  target.addEventListener(
    'keydown',
    (event) => {
      const action = pageKeyAction(event, options.browser);
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      const request: ActionRequest = action === 'help' ? { action, payload: 'welcome' } : { action };
      void Promise.resolve()
        .then(() => options.runAction(request))
        .catch((error) => console.error('command failed', error));
    },
    { capture: true },
  );
}
