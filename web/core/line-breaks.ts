// Line-break normalisation: texts are compared with LF line breaks only,
// and every normalised position maps back into the raw text.
import { commonLength, commonSuffixLength } from './common-length';

export interface NormalizedText {
  /** The input with every CR LF pair and every lone CR replaced by one LF. */
  text: string;
  /** The raw index just after the first `k` normalised characters (0 ≤ k ≤ text length). */
  rawIndex(k: number): number;
}

export function normalizeLineBreaks(raw: string): NormalizedText {
  // Most texts hold no CR: they are their own normal form, index for index.
  if (!raw.includes('\r')) return { text: raw, rawIndex: (k) => k };
  const text = raw.replace(/\r\n?/g, '\n');
  // Made on the first question: most callers want only the text.
  let offsets: Uint32Array | null = null;
  const rawOffsets = () => {
    const made = new Uint32Array(text.length + 1);
    for (let index = 0, k = 0; index < raw.length; made[++k] = index) index += raw.charCodeAt(index) === 13 && raw.charCodeAt(index + 1) === 10 ? 2 : 1;
    return made;
  };
  return { text, rawIndex: (k) => (offsets ??= rawOffsets())[k] };
}

/** The index in the normalised text of `index` in `raw`: a CR LF pair counts as one character. */
export function normalizedIndex(raw: string, index: number): number {
  return raw.includes('\r') ? normalizeLineBreaks(raw.slice(0, index)).text.length : Math.min(index, raw.length);
}

/** CR LF when the text holds more CR LF pairs than bare LF characters, else LF. */
export function dominantLineEnding(raw: string): '\r\n' | '\n' {
  if (!raw.includes('\r\n')) return '\n';
  let crlf = 0;
  let lf = 0;
  for (let index = 0; index < raw.length; index += 1) {
    if (raw[index] !== '\n') continue;
    if (raw[index - 1] === '\r') crlf += 1;
    else lf += 1;
  }
  return crlf > lf ? '\r\n' : '\n';
}

/**
 * `edited`, a copy of `raw` with LF line breaks that was then changed, with
 * the line breaks of `raw`: only the changed stretch is new, its line breaks
 * in the dominant ending; every byte of `raw` around it is kept.
 */
export function withLineBreaksOf(raw: string, edited: string): string {
  if (!raw.includes('\r')) return edited;
  const normalized = normalizeLineBreaks(raw);
  const before = normalized.text;
  const start = commonLength(before, 0, edited, 0);
  if (start === before.length && start === edited.length) return raw;
  const suffix = commonSuffixLength(before, edited, Math.min(before.length, edited.length) - start);
  const inserted = edited.slice(start, edited.length - suffix).replace(/\n/g, dominantLineEnding(raw));
  return raw.slice(0, normalized.rawIndex(start)) + inserted + raw.slice(normalized.rawIndex(before.length - suffix));
}

/** The number of LF characters at the very end of `text`. */
export function trailingLineFeeds(text: string): number {
  let count = 0;
  while (count < text.length && text[text.length - 1 - count] === '\n') count += 1;
  return count;
}
