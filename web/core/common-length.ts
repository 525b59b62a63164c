// How far two texts agree from a pair of positions, compared a block at a
// time once they agree for a while: long equal stretches (a whole document
// before the one changed place) cost a few string comparisons, not a loop
// over every character.

const CHARACTER_RUN = 32;
const BLOCK = 1024;

/** How many characters `a` from `i` and `b` from `j` have in common, counted forwards. */
export function commonLength(a: string, i: number, b: string, j: number): number {
  const most = Math.min(a.length - i, b.length - j);
  let length = 0;
  while (length < most && length < CHARACTER_RUN && a.charCodeAt(i + length) === b.charCodeAt(j + length)) length += 1;
  if (length < CHARACTER_RUN) return length;
  while (length + BLOCK <= most && a.slice(i + length, i + length + BLOCK) === b.slice(j + length, j + length + BLOCK)) length += BLOCK;
  while (length < most && a.charCodeAt(i + length) === b.charCodeAt(j + length)) length += 1;
  return length;
}

/** How many characters `a` and `b` have in common at their ends, at most `most`. */
export function commonSuffixLength(a: string, b: string, most: number): number {
  let length = 0;
  const same = (count: number) => a.charCodeAt(a.length - 1 - count) === b.charCodeAt(b.length - 1 - count);
  while (length < most && length < CHARACTER_RUN && same(length)) length += 1;
  if (length < CHARACTER_RUN) return length;
  while (length + BLOCK <= most && a.slice(a.length - length - BLOCK, a.length - length) === b.slice(b.length - length - BLOCK, b.length - length)) {
    length += BLOCK;
  }
  while (length < most && same(length)) length += 1;
  return length;
}
