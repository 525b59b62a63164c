// Decoding of the LaTeX commands that bibliography files use for accents
// and special letters, down to plain Unicode text.

const ACCENT_MARKS: Record<string, string> = {
  "'": '\u0301', '`': '\u0300', '^': '\u0302', '"': '\u0308', '~': '\u0303', '=': '\u0304', '.': '\u0307',
  u: '\u0306', v: '\u030C', H: '\u030B', c: '\u0327', k: '\u0328', r: '\u030A', b: '\u0331', d: '\u0323',
};

const SPECIAL_LETTERS: Record<string, string> = {
  ae: 'æ', AE: 'Æ', oe: 'œ', OE: 'Œ', aa: 'å', AA: 'Å', o: 'ø', O: 'Ø', l: 'ł', L: 'Ł', ss: 'ß',
};

/** Turns LaTeX accents, special letters, escapes and braces of a bibliography value into plain text. */
export function decodeLatexText(text: string): string {
  // As in TeX, a command named by letters ends at the first non-letter and
  // eats the blanks after it ("Stra\ss e" is "Straße").
  return text
    .replace(/\\([iIjJ])(?:\s+|(?=[{}])|$)/g, '$1')
    .replace(/\\(?:(['`^"~=.])|([uvHckrbd])\s*)(?:\{(.)\}|([^\s{}]))/gu, (_match, symbol?: string, letter?: string, braced?: string, bare?: string) =>
      ((braced ?? bare ?? '') + ACCENT_MARKS[symbol ?? letter ?? '']).normalize('NFC'))
    .replace(/\\(ae|AE|oe|OE|aa|AA|ss|o|O|l|L)(?![A-Za-z])\s*/g, (_match, name: string) => SPECIAL_LETTERS[name])
    .replace(/\\([{}&])|[{}]/g, (_match, escaped?: string) => escaped ?? '')
    .replace(/~/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}
