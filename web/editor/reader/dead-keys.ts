// A dead key typed while no text field has the focus reaches the page with
// no accent named; the desktop window names it ahead of the key. The letter
// typed next takes the accent, as the input method would have composed it.

/** The accent of each dead key, by the key's name: its combining mark and its form standing alone. */
const ACCENTS: Record<string, readonly [mark: string, alone: string]> = {
  dead_grave: ['\u0300', '`'],
  dead_acute: ['\u0301', '´'],
  dead_circumflex: ['\u0302', '^'],
  dead_tilde: ['\u0303', '~'],
  dead_macron: ['\u0304', '¯'],
  dead_breve: ['\u0306', '˘'],
  dead_abovedot: ['\u0307', '˙'],
  dead_diaeresis: ['\u0308', '¨'],
  dead_abovering: ['\u030A', '˚'],
  dead_doubleacute: ['\u030B', '˝'],
  dead_caron: ['\u030C', 'ˇ'],
  dead_cedilla: ['\u0327', '¸'],
  dead_ogonek: ['\u0328', '˛'],
};

/**
 * The text the dead key named `name` and the character `typed` compose: the
 * accented letter where one exists, the accent alone for a space, else the
 * accent followed by the character (nothing typed is dropped). Null for a
 * dead key whose accent is not known.
 */
export function composeDeadKey(name: string, typed: string): string | null {
  if (!Object.hasOwn(ACCENTS, name)) return null;
  const [mark, alone] = ACCENTS[name]!;
  if (typed === ' ') return alone;
  const composed = (typed + mark).normalize('NFC');
  return [...composed].length === 1 ? composed : alone + typed;
}

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock']);
// The text each key press composed with the dead key before it.
const composed = new WeakMap<Event, string>();

/** The text a dead key the engine passed on uncomposed made with the key press `event`; null for any other event. */
export const deadKeyText = (event: Event): string | null => composed.get(event) ?? null;

/**
 * Composes, on `page`, the dead keys the engine passes on as plain keys: it
 * does so while no text field has the focus (in the window the focus moves at
 * a press, and the engine may take the keys typed after it before the page
 * moved it), and the letter after the dead key then comes as typed. The
 * window names each dead key ahead of it (`takeDeadKey`): the letter typed
 * next reads as the composed text to every listener (`deadKeyText`), and where
 * none takes the key, the composed text is typed into the focused field in its
 * place. A composition the engine does run clears the dead key.
 */
export function composeUncomposedDeadKeys(takeDeadKey: () => string | null, page: Document = document): void {
  let accent: string | null = null;
  page.addEventListener(
    'keydown',
    (event) => {
      if (event.isComposing || MODIFIER_KEYS.has(event.key)) return;
      if (event.key === 'Dead') {
        accent = takeDeadKey();
        return;
      }
      const name = accent;
      accent = null;
      if (name === null || (event.ctrlKey && !event.altKey) || event.metaKey || [...event.key].length !== 1) return;
      const text = composeDeadKey(name, event.key);
      if (text !== null) composed.set(event, text);
    },
    true,
  );
  page.addEventListener('compositionstart', () => (accent = null), true);
  page.defaultView?.addEventListener('keydown', (event) => {
    const text = deadKeyText(event);
    if (text === null || event.defaultPrevented) return;
    event.preventDefault();
    page.execCommand('insertText', false, text);
  });
}
