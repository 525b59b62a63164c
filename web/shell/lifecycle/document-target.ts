// Where to put the selection when a document is opened at a location.
import { headingSlug } from '../../render/heading-slug';
import { scanMarkdownHeadings } from '../../render/markdown-blocks';
import type { SourceRange } from './ports';

/** An offset range, a 1-based line with an optional literal query, or a heading named as a wiki link names it. */
export interface DocumentTarget {
  start?: unknown;
  end?: unknown;
  line?: unknown;
  query?: unknown;
  heading?: unknown;
}

const namesHeading = (target: DocumentTarget) => typeof target.heading === 'string' && target.heading.trim() !== '';

/** True when the target names a location at all. */
export function targetsLocation(target: DocumentTarget | null | undefined): boolean {
  return !!target && (target.line !== undefined || (Number.isInteger(target.start) && (target.start as number) >= 0) || namesHeading(target));
}

/** The start of the first heading whose text or anchor is `name`, in any case; the text's start when none is. */
function headingRange(text: string, name: string): SourceRange {
  const slug = headingSlug(name);
  const found = scanMarkdownHeadings(text).find((heading) => headingSlug(heading.text) === slug);
  const start = found?.position ?? 0;
  return { start, end: start };
}

/**
 * Resolves a target in `text`: offsets are clamped into the text; a line past
 * the end gives the text's end; a query is matched literally and without
 * regard to case within its line, else the range is empty at the line start.
 */
export function resolveDocumentTarget(text: string, target: DocumentTarget): SourceRange {
  if (namesHeading(target)) return headingRange(text, target.heading as string);
  if (Number.isInteger(target.start) && (target.start as number) >= 0) {
    const start = Math.min(target.start as number, text.length);
    const end = Number.isInteger(target.end) ? Math.min(Math.max(target.end as number, start), text.length) : start;
    return { start, end };
  }
  const parsed = Math.trunc(Number(target.line));
  const line = Number.isFinite(parsed) ? Math.max(1, parsed) : 1;
  let lineStart = 0;
  for (let current = 1; current < line; current += 1) {
    const next = text.indexOf('\n', lineStart);
    if (next < 0) return { start: text.length, end: text.length };
    lineStart = next + 1;
  }
  const lineEnd = text.indexOf('\n', lineStart) < 0 ? text.length : text.indexOf('\n', lineStart);
  const query = typeof target.query === 'string' ? target.query : '';
  if (query) {
    const lineText = text.slice(lineStart, lineEnd);
    const found = findIgnoringCase(lineText, query);
    if (found) return { start: lineStart + found.start, end: lineStart + found.end };
  }
  return { start: lineStart, end: lineStart };
}

/** A literal, case-insensitive search that answers offsets of the original text. */
function findIgnoringCase(text: string, query: string): SourceRange | null {
  const escaped = query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const match = new RegExp(escaped, 'iu').exec(text);
  return match ? { start: match.index, end: match.index + match[0].length } : null;
}
