// The status bar's count: a long text is counted in a worker (its block parse
// alone held the page for seconds), else in slices on the page.
import { offPageWorker } from '../../core/off-page-worker';
import { countInSlices, documentStatistics, SLICED_CHARS, type DocumentStatistics } from './document-statistics';

const worker = offPageWorker<string, DocumentStatistics>(() => new Worker(new URL('./statistics-worker.ts', import.meta.url), { type: 'module', name: 'statistics' }));

/**
 * The statistics of `text`, as `documentStatistics` gives them: at once for a
 * short text, else from the worker, or counted in slices where it is
 * unavailable; null once `stale` says a newer text is to be counted.
 */
export function countStatistics(text: string, stale: () => boolean): DocumentStatistics | null | Promise<DocumentStatistics | null> {
  return text.length < SLICED_CHARS ? documentStatistics(text) : countAway(text, stale);
}

async function countAway(text: string, stale: () => boolean): Promise<DocumentStatistics | null> {
  const counted = await worker.run(text);
  if (stale()) return null;
  return counted ?? countInSlices(text, stale);
}
