// Resolves a target that another panel wants revealed in the source: an
// offset range, or a line with an optional text to find on it.
import { findAllCaseInsensitive, type TextRange } from '../text/case-insensitive-search';

export type SourceTarget = { start: number; end?: number } | { line?: number; query?: string };

const isWholeNumber = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

export function resolveSourceRange(text: string, target: SourceTarget): TextRange {
  const offsets = target as { start?: unknown; end?: unknown };
  if (isWholeNumber(offsets.start) && offsets.start >= 0) {
    const start = Math.min(text.length, offsets.start);
    const end = isWholeNumber(offsets.end) ? Math.max(start, Math.min(text.length, offsets.end)) : start;
    return { start, end };
  }
  const { line: lineValue, query } = target as { line?: unknown; query?: unknown };
  const parsed = Math.trunc(Number(lineValue));
  const line = Number.isFinite(parsed) ? Math.max(1, parsed) : 1;
  let lineStart = 0;
  for (let current = 1; current < line; current += 1) {
    const newline = text.indexOf('\n', lineStart);
    if (newline < 0) {
      lineStart = text.length;
      break;
    }
    lineStart = newline + 1;
  }
  const newline = text.indexOf('\n', lineStart);
  const lineEnd = newline < 0 ? text.length : newline;
  if (typeof query === 'string' && query.length > 0) {
    const [match] = findAllCaseInsensitive(text.slice(lineStart, lineEnd), query, { limit: 1 });
    if (match) return { start: lineStart + match.start, end: lineStart + match.end };
  }
  return { start: lineStart, end: lineStart };
}
