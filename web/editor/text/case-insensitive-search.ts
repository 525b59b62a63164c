// Case-insensitive search that answers offsets of the original text. Lower-
// casing may lengthen a character ("İ" becomes two code units), so matches
// are found in the lower-cased copy and mapped back; a match that begins or
// ends inside such a character is widened to the whole character.

export interface TextRange {
  start: number;
  end: number;
}

interface LoweredText {
  lower: string;
  /** For each code unit of `lower`: where its original character starts and ends. */
  starts: number[];
  ends: number[];
}

function lowerWithOrigins(text: string, locale?: string): LoweredText {
  let lower = '';
  const starts: number[] = [];
  const ends: number[] = [];
  let index = 0;
  for (const char of text) {
    const lowered = char.toLocaleLowerCase(locale);
    for (let unit = 0; unit < lowered.length; unit += 1) {
      starts.push(index);
      ends.push(index + char.length);
    }
    lower += lowered;
    index += char.length;
  }
  return { lower, starts, ends };
}

export interface CaseInsensitiveSearch {
  /** BCP 47 language whose lower-casing rules apply (e.g. Turkish dotted I); default: the platform's root rules. */
  locale?: string;
  /** Stop after this many matches. */
  limit?: number;
  /** Where the next search begins after a match at `start` of `length` code units (lower-cased). */
  advance?: (length: number) => number;
}

/** Every match of `query` in `text`, left to right, as ranges of `text`. An empty query matches nothing. */
export function findAllCaseInsensitive(text: string, query: string, options: CaseInsensitiveSearch = {}): TextRange[] {
  const needle = query.toLocaleLowerCase(options.locale);
  if (needle.length === 0) return [];
  const { lower, starts, ends } = lowerWithOrigins(text, options.locale);
  const limit = options.limit ?? Infinity;
  const advance = options.advance ?? ((length: number) => Math.max(1, length));
  const matches: TextRange[] = [];
  let from = 0;
  while (matches.length < limit) {
    const at = lower.indexOf(needle, from);
    if (at < 0) break;
    matches.push({ start: starts[at], end: ends[at + needle.length - 1] });
    from = at + advance(needle.length);
  }
  return matches;
}
