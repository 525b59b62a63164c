// The visual editor's parse of a document, begun in a worker as soon as the
// reader has painted its first piece (a long document's once the reader is
// complete): the page then only turns the syntax trees into the editor's document. The worker keeps the trees until the
// editor asks for them, so their arrival never slows the reader's own pieces.
// Where workers are unavailable, or the worker fails, the editor parses the
// text itself. The worker holds a script engine of its own (several
// megabytes), so it is let go once it has been idle a few seconds, and
// started again by the next document.
import type { Root } from 'mdast';
import { splitFrontMatter } from '../../render/front-matter';
import type { ReadPiece } from './markdown-syntax';
import type { ParseReply, ParseRequest } from './parse-worker';

/** The syntax trees of a body's pieces, each taken once, by the piece's text. */
export interface ParsedAhead {
  /** The syntax the worker knew (`syntaxFingerprint`): the trees serve only a parse that knows the same. */
  readonly fingerprint: string;
  take(text: string): Root | undefined;
}

interface Request {
  pieces: ReadPiece[];
  settle: (parsed: ParsedAhead | null) => void;
}

/** The worker; null once it failed or where workers are unavailable. */
let worker: Worker | null | undefined;
let nextId = 0;
const requests = new Map<number, Request>();
/** How long the worker is kept with nothing to parse: long enough for documents opened one after another. */
export const IDLE_WORKER_MS = 3000;
let idleTimer: ReturnType<typeof setTimeout> | undefined;
/** The parse begun last and not yet taken. */
let begun: { text: string; id: number | null; parsed: Promise<ParsedAhead | null> } | null = null;

function stopWorker(): void {
  clearTimeout(idleTimer);
  worker?.terminate();
  worker = null;
  for (const request of requests.values()) request.settle(null);
  requests.clear();
}

/** Lets the worker go when nothing was asked of it for a while; the next request starts another. */
function releaseWhenIdle(): void {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    if (requests.size > 0 || !worker) return;
    worker.terminate();
    worker = undefined;
  }, IDLE_WORKER_MS);
}

/** Ends request `id` with `parsed`; the worker may go once none is left. */
function settle(id: number, parsed: ParsedAhead | null): void {
  const request = requests.get(id);
  if (!request) return;
  requests.delete(id);
  request.settle(parsed);
  if (requests.size === 0) releaseWhenIdle();
}

function receive({ data }: MessageEvent<ParseReply>): void {
  const request = requests.get(data.id);
  if (!request) return;
  if ('piece' in data) return void request.pieces.push(data.piece);
  settle(data.id, 'done' in data ? parsedAheadOf(data.fingerprint, request.pieces) : null);
}

function parseWorker(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker !== 'function') return (worker = null);
  try {
    worker = new Worker(new URL('./parse-worker.ts', import.meta.url), { type: 'module', name: 'markdown-parse' });
  } catch (error) {
    console.error('The parse worker could not start:', error);
    return (worker = null);
  }
  worker.onmessage = receive;
  worker.onerror = (event) => {
    console.error('The parse worker failed:', event.message);
    stopWorker();
  };
  worker.onmessageerror = stopWorker;
  return worker;
}

function post(message: ParseRequest): void {
  worker?.postMessage(message);
}

/** Has the worker parse `body` and keep its trees, unsent; id null where there is no worker. */
function request(body: string): { id: number | null; parsed: Promise<ParsedAhead | null> } {
  const parser = parseWorker();
  if (!parser) return { id: null, parsed: Promise.resolve(null) };
  clearTimeout(idleTimer);
  const id = (nextId += 1);
  const parsed = new Promise<ParsedAhead | null>((resolve) => requests.set(id, { pieces: [], settle: resolve }));
  post({ id, body });
  return { id, parsed };
}

/**
 * Begins parsing the body of document `text` in the worker, unless that is
 * the parse begun last; a parse begun before for other text and not taken is
 * dropped.
 */
export function beginParse(text: string): void {
  if (begun?.text === text) return;
  if (begun?.id != null) {
    post({ id: begun.id, drop: true });
    settle(begun.id, null);
  }
  begun = { text, ...request(splitFrontMatter(text).body) };
}

/**
 * The worker's trees of the body of document `text` (taken from the parse
 * begun for it, or begun now), or null when the page has to parse it.
 */
export function parseAhead(text: string): Promise<ParsedAhead | null> {
  beginParse(text);
  const { id, parsed } = begun!;
  begun = null;
  if (id !== null) post({ id, send: true });
  return parsed;
}

/** The pieces a worker read, each tree to be taken once. */
export function parsedAheadOf(fingerprint: string, pieces: readonly ReadPiece[]): ParsedAhead {
  const trees = new Map<string, Root[]>();
  for (const { text, tree } of pieces) trees.set(text, [...(trees.get(text) ?? []), tree]);
  return { fingerprint, take: (text) => trees.get(text)?.shift() };
}
