// Finds the ")" that closes a link's destination part, for every "(" the
// transform guard asks about, in time linear in the length of the text:
// nested parentheses and the stretches up to a closing quote or ">" are each
// walked once and remembered, so a line of many unclosed "[a](" is not
// scanned again from every "(".

/** Whether the character at `position` is escaped by an odd number of backslashes. */
export function escaped(text: string, position: number): boolean {
  let count = 0;
  for (let i = position - 1; i >= 0 && text[i] === '\\'; i -= 1) count += 1;
  return count % 2 === 1;
}

const isLineBreak = (character: string | undefined) => character === '\n' || character === '\r';

export interface ParenthesisFinder {
  /**
   * The ")" closing the "(" at `start` on its line, or -1. Quotes open a
   * title only outside nested parentheses; text in quotes or angle brackets
   * and escaped characters do not count.
   */
  closing(start: number): number;
  /** How many characters were examined so far (the work done, for tests of its growth). */
  readonly examined: number;
}

export function createParenthesisFinder(text: string): ParenthesisFinder {
  let examined = 0;
  /** Per stop character: for each position walked, 1 + where the next stop is. */
  const stops = new Map<string, Int32Array>();
  /** For each "(" asked about inside a destination: its closing ")", or -1. */
  const nestedEnds = new Map<number, number>();

  /** The first unescaped `character`, line break or the text's end at or after `from`. */
  function nextStop(character: string, from: number): number {
    let table = stops.get(character);
    if (!table) stops.set(character, (table = new Int32Array(text.length + 1)));
    let stop = from;
    for (; stop < text.length; stop += 1) {
      if (table[stop] !== 0) {
        stop = table[stop] - 1;
        break;
      }
      examined += 1;
      const here = text[stop];
      if (isLineBreak(here) || (here === character && !escaped(text, stop))) break;
    }
    for (let position = from; position < stop && table[position] === 0; position += 1) table[position] = stop + 1;
    return stop;
  }

  /** Past the closing `character` of a stretch opened before `from`, or -1 when the line ends first. */
  function skipTo(character: string, from: number): number {
    const stop = nextStop(character, from);
    return text[stop] === character ? stop + 1 : -1;
  }

  /** The ")" that balances the "(" at `open`, nested ones counted, or -1. Iterative: nesting may be as deep as the line is long. */
  function nestedEnd(open: number): number {
    const known = nestedEnds.get(open);
    if (known !== undefined) return known;
    const frames = [open];
    const fail = () => {
      for (const frame of frames) nestedEnds.set(frame, -1);
      return -1;
    };
    for (let position = open + 1; ; ) {
      const character = text[position];
      if (position >= text.length || isLineBreak(character)) return fail();
      examined += 1;
      if (escaped(text, position)) position += 1;
      else if (character === '<') {
        position = skipTo('>', position + 1);
        if (position < 0) return fail();
      } else if (character === '(') {
        const inner = nestedEnds.get(position);
        if (inner === undefined) {
          frames.push(position);
          position += 1;
        } else if (inner < 0) return fail();
        else position = inner + 1;
      } else if (character === ')') {
        nestedEnds.set(frames.pop()!, position);
        if (frames.length === 0) return position;
        position += 1;
      } else position += 1;
    }
  }

  function closing(start: number): number {
    for (let position = start + 1; ; ) {
      const character = text[position];
      if (position >= text.length || isLineBreak(character)) return -1;
      examined += 1;
      if (escaped(text, position)) position += 1;
      else if (character === '"' || character === "'" || character === '<') position = skipTo(character === '<' ? '>' : character, position + 1);
      else if (character === '(') {
        const end = nestedEnd(position);
        position = end < 0 ? -1 : end + 1;
      } else if (character === ')') return position;
      else position += 1;
      if (position < 0) return -1;
    }
  }

  return {
    closing,
    get examined() {
      return examined;
    },
  };
}
