// Where a clicked search hit should open the document.

/** One hit of a workspace search as the host returns it. */
export interface SearchHit {
  path: string;
  name?: string;
  line?: number;
  snippet?: string;
  start?: number;
  end?: number;
  matchStart?: number;
  matchEnd?: number;
  range?: { start?: number; end?: number };
}

/** The place in a document that a search hit names; the range only when the hit gave a sound one. */
export interface SearchLocation {
  line: number;
  query: string;
  snippet: string;
  start?: number;
  end?: number;
  range?: { start: number; end: number };
}

const isOffset = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;

/**
 * The location handed to `onOpenFile` for a hit: its line (the integer part
 * of a positive line, else 1), the query and snippet as texts, and a range
 * from `start`/`matchStart`/`range.start` to the matching end only when both
 * are non-negative integers with the end not before the start.
 */
export function searchResultLocation(hit: Partial<SearchHit>, query: unknown): SearchLocation {
  const line = Number.isFinite(hit.line) && (hit.line as number) >= 1 ? Math.trunc(hit.line as number) : 1;
  const location: SearchLocation = { line, query: String(query ?? ''), snippet: String(hit.snippet ?? '') };
  const start = hit.start ?? hit.matchStart ?? hit.range?.start;
  const end = hit.end ?? hit.matchEnd ?? hit.range?.end;
  if (isOffset(start) && isOffset(end) && end >= start) {
    location.start = start;
    location.end = end;
    location.range = { start, end };
  }
  return location;
}
