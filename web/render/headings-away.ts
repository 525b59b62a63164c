// The headings of a long text, scanned in a worker: the block parse of a
// 20 MB note takes seconds, which on the page would hold every key typed
// meanwhile, the save and the window's close. A short text, and a page where
// workers are unavailable or fail, is scanned at once. The worker is let go
// once idle a few seconds.
import { scanMarkdownHeadings, type MarkdownHeading } from './markdown-blocks';
import type { HeadingReply, HeadingRequest } from './heading-worker';

/** Texts up to this many characters are scanned on the page: a tenth of a second at most. */
export const SCAN_ON_PAGE_LIMIT = 200_000;
const IDLE_WORKER_MS = 3000;

/** The worker; null once it failed or where workers are unavailable. */
let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, (headings: MarkdownHeading[] | null) => void>();
let idleTimer: ReturnType<typeof setTimeout> | undefined;

function stopWorker(): void {
  clearTimeout(idleTimer);
  worker?.terminate();
  worker = null;
  for (const settle of waiting.values()) settle(null);
  waiting.clear();
}

function headingWorker(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker !== 'function') return (worker = null);
  try {
    worker = new Worker(new URL('./heading-worker.ts', import.meta.url), { type: 'module', name: 'heading-scan' });
  } catch (error) {
    console.error('The heading worker could not start:', error);
    return (worker = null);
  }
  worker.onmessage = ({ data }: MessageEvent<HeadingReply>) => {
    const settle = waiting.get(data.id);
    waiting.delete(data.id);
    settle?.(data.headings);
    if (waiting.size > 0) return;
    idleTimer = setTimeout(() => {
      if (waiting.size > 0 || !worker) return;
      worker.terminate();
      worker = undefined;
    }, IDLE_WORKER_MS);
  };
  worker.onerror = (event) => {
    console.error('The heading worker failed:', event.message);
    stopWorker();
  };
  worker.onmessageerror = stopWorker;
  return worker;
}

/**
 * The headings of `text` (`scanMarkdownHeadings`): at once for a short text,
 * else a promise of the worker's scan, made on the page when the worker fails.
 */
export function scanHeadingsAway(text: string): MarkdownHeading[] | Promise<MarkdownHeading[]> {
  const scanner = text.length > SCAN_ON_PAGE_LIMIT ? headingWorker() : null;
  if (!scanner) return scanMarkdownHeadings(text);
  clearTimeout(idleTimer);
  const id = (nextId += 1);
  const scanned = new Promise<MarkdownHeading[] | null>((settle) => waiting.set(id, settle));
  scanner.postMessage({ id, text } satisfies HeadingRequest);
  return scanned.then((headings) => headings ?? scanMarkdownHeadings(text));
}
