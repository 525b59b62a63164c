// The headings of a long text, scanned in a worker (core/off-page-worker.ts):
// the block parse of a 20 MB note takes seconds, which on the page would hold
// every key typed meanwhile, the save and the window's close. A short text,
// and a page where the worker is unavailable or fails, is scanned at once.
import { offPageWorker } from '../core/off-page-worker';
import { scanMarkdownHeadings, type MarkdownHeading } from './markdown-blocks';

/** Texts up to this many characters are scanned on the page: a tenth of a second at most. */
export const SCAN_ON_PAGE_LIMIT = 200_000;

const worker = offPageWorker<string, MarkdownHeading[]>(() => new Worker(new URL('./heading-worker.ts', import.meta.url), { type: 'module', name: 'heading-scan' }));

/**
 * The headings of `text` (`scanMarkdownHeadings`): at once for a short text,
 * else a promise of the worker's scan, made on the page when the worker fails.
 */
export function scanHeadingsAway(text: string): MarkdownHeading[] | Promise<MarkdownHeading[]> {
  if (text.length <= SCAN_ON_PAGE_LIMIT) return scanMarkdownHeadings(text);
  return worker.run(text).then((headings) => headings ?? scanMarkdownHeadings(text));
}
