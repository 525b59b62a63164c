// The replace panel's patterns over the document's Markdown source: literal
// text or a regular expression, optionally case-sensitive and whole-word.

export interface FindOptions {
  matchCase?: boolean;
  wholeWord?: boolean;
  regex?: boolean;
}

export interface ReplaceOptions extends FindOptions {
  /** Replace every match; otherwise only the first. */
  all?: boolean;
}

const SPECIAL = /[.*+?^${}()|[\]\\]/g;
// A word character: a letter, a digit, a combining mark or "_".
const WORD = '[\\p{L}\\p{N}\\p{M}_]';

/** `text` with every pattern character escaped, to match it literally. */
export function escapePattern(text: string): string {
  return text.replace(SPECIAL, '\\$&');
}

/**
 * The pattern for `query`, or null for an empty query. Throws a SyntaxError
 * for an invalid pattern when `regex` is on. Global unless `single`.
 */
export function buildFindPattern(query: string, options: FindOptions = {}, single = false): RegExp | null {
  if (!query) return null;
  let source = options.regex ? query : escapePattern(query);
  if (options.wholeWord) source = `(?<!${WORD})(?:${source})(?!${WORD})`;
  const flags = `${single ? '' : 'g'}${options.matchCase ? '' : 'i'}u`;
  return new RegExp(source, flags);
}

/** The number of matches of `query` in `text`; −1 when the pattern cannot be used. */
export function countMatches(text: string, query: string, options: FindOptions = {}): number {
  let pattern: RegExp | null;
  try {
    pattern = buildFindPattern(query, options);
  } catch {
    // -1 is the answer for a pattern that does not compile; the find bar says so.
    return -1;
  }
  if (!pattern) return 0;
  // matchAll steps past empty matches, so "a*" or "^" cannot loop.
  return [...text.matchAll(pattern)].length;
}

/**
 * Replaces the first match, or every match with `all`. The replacement is
 * literal unless `regex` is on, where "$&", "$1", "$<name>" and "$$" work as
 * in a regular-expression replacement. Answers also where the replaced
 * matches started in `text`. Throws for an invalid pattern.
 */
export function replaceMatches(text: string, query: string, replacement: string, options: ReplaceOptions = {}): { markdown: string; count: number; starts: number[] } {
  const pattern = buildFindPattern(query, options, !options.all);
  if (!pattern) return { markdown: text, count: 0, starts: [] };
  const found = options.all ? [...text.matchAll(pattern)] : [pattern.exec(text)].filter((match) => match !== null);
  const starts = found.map((match) => match.index);
  if (starts.length === 0) return { markdown: text, count: 0, starts };
  pattern.lastIndex = 0;
  const markdown = options.regex ? text.replace(pattern, replacement) : text.replace(pattern, () => replacement);
  return { markdown, count: starts.length, starts };
}
