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
