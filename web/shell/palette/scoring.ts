// Matching typed text against palette entries: accents and case do not
// count; prefixes win, then substrings near the start, then scattered letters.
import type { PaletteEntry } from './entries';

export const MAX_RESULTS = 14;

/** NFKD, combining marks dropped, lower case, runs of anything but letters and digits as one space, trimmed. */
export function normalizeCommandText(value: unknown): string {
  const text = value == null ? '' : String(value);
  return text
    .normalize('NFKD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** The score of `entry` for an already normalised query: 100 prefix, 40–80 substring, 1–39 scattered, 0 no match. */
export function scoreCommand(entry: Pick<PaletteEntry, 'label' | 'section' | 'keywords'>, query: string): number {
  if (!query) return 1;
  const haystack = normalizeCommandText(`${entry.label} ${entry.section ?? ''} ${entry.keywords ?? ''}`);
  if (haystack.startsWith(query)) return 100;
  const at = haystack.indexOf(query);
  if (at >= 0) return 80 - Math.min(at, 40);
  let position = -1;
  let gaps = 0;
  for (const char of query) {
    const found = haystack.indexOf(char, position + 1);
    if (found < 0) return 0;
    gaps += found - (position + 1);
    position = found + char.length - 1;
  }
  return Math.max(1, 40 - gaps);
}

/** The entries that match `input`, best first (ties in list order), at most 14. */
export function rankCommands<T extends PaletteEntry>(entries: readonly T[], input: string): T[] {
  const query = normalizeCommandText(input);
  return entries
    .map((entry, index) => ({ entry, index, score: scoreCommand(entry, query) }))
    .filter((scored) => scored.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, MAX_RESULTS)
    .map((scored) => scored.entry);
}
