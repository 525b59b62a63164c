// The visual editor's parse of a document, begun in workers as soon as the
// reader has painted its first piece (a long document's once the reader is
// complete): the page then only turns the syntax trees into the editor's document. The worker keeps the trees until the
// editor asks for them, so their arrival never slows the reader's own pieces.
// Where workers are unavailable, or the worker fails, the editor parses the
// text itself. The worker holds a script engine of its own (several
// megabytes), so it is let go once it has been idle a few seconds, and
// started again by the next document.
import type { Root } from 'mdast';
import { splitFrontMatter } from '../../render/front-matter';
import { sectionCuts } from './markdown-sections';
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
  /** How many workers have yet to send their share. */
  shares: number;
  /** The syntax the workers knew, once one sent its share; a failed share adds nothing. */
  fingerprint: string | null;
  settle: (parsed: ParsedAhead | null) => void;
}

/** The workers; null once one failed or where workers are unavailable. */
let workers: Worker[] | null | undefined;
let nextId = 0;
const requests = new Map<number, Request>();
/** How long the workers are kept with nothing to parse: long enough for documents opened one after another. */
export const IDLE_WORKER_MS = 3000;
/** The least text worth a worker of its own: a worker more, starting and compiling its script, competes with the page for the machine. */
export const SHARE_CHARS = 64_000;
let idleTimer: ReturnType<typeof setTimeout> | undefined;
/** The parse begun last and not yet taken. */
let begun: { text: string; id: number | null; parsed: Promise<ParsedAhead | null> } | null = null;

/** How many workers parse one body at most: the page keeps a core of its own. */
const workerCount = () => Math.max(1, Math.min(4, (globalThis.navigator?.hardwareConcurrency ?? 2) - 1));

function stopWorkers(): void {
  clearTimeout(idleTimer);
  for (const worker of workers ?? []) worker.terminate();
  workers = null;
  for (const request of requests.values()) request.settle(null);
  requests.clear();
}

/** Lets the workers go when nothing was asked of them for a while; the next request starts others. */
function releaseWhenIdle(): void {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    if (requests.size > 0 || !workers) return;
    for (const worker of workers) worker.terminate();
    workers = undefined;
  }, IDLE_WORKER_MS);
}

/** Ends request `id` with `parsed`; the workers may go once none is left. */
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
  if ('done' in data) request.fingerprint = data.fingerprint;
  request.shares -= 1;
  if (request.shares === 0) settle(data.id, request.fingerprint === null ? null : parsedAheadOf(request.fingerprint, request.pieces));
}

function startWorker(): Worker {
  const worker = new Worker(new URL('./parse-worker.ts', import.meta.url), { type: 'module', name: 'markdown-parse' });
  worker.onmessage = receive;
  worker.onerror = (event) => {
    console.error('The parse worker failed:', event.message);
    stopWorkers();
  };
  worker.onmessageerror = stopWorkers;
  return worker;
}

/** At least `count` workers (as many as there are), started now if need be; null where none can start. */
function parseWorkers(count: number): Worker[] | null {
  if (workers === null) return null;
  if (typeof Worker !== 'function') return (workers = null);
  const started = workers ?? [];
  try {
    while (started.length < count) started.push(startWorker());
  } catch (error) {
    if (started.length === 0) {
      console.error('The parse worker could not start:', error);
      return (workers = null);
    }
  }
  return (workers = started);
}

/**
 * Has the workers parse `body` and keep its trees, unsent; id null where
 * there is no worker. A long body is shared out at the cuts the editor
 * parses it at: each worker reads its pieces from its share's first cut on,
 * stopping at the next share's (unless a piece runs on past it: then on to
 * the end, as the editor would).
 */
function request(body: string): { id: number | null; parsed: Promise<ParsedAhead | null> } {
  const wanted = Math.max(1, Math.min(workerCount(), Math.floor(body.length / SHARE_CHARS)));
  const cuts = wanted > 1 ? sectionCuts(body) : [0];
  const shares: number[] = [0];
  for (const cut of cuts) if (cut - shares.at(-1)! >= body.length / wanted && shares.length < wanted) shares.push(cut);
  const parsers = parseWorkers(shares.length);
  if (!parsers) return { id: null, parsed: Promise.resolve(null) };
  clearTimeout(idleTimer);
  const id = (nextId += 1);
  const parsed = new Promise<ParsedAhead | null>((resolve) =>
    requests.set(id, { pieces: [], shares: Math.min(shares.length, parsers.length), fingerprint: null, settle: resolve }),
  );
  shares.slice(0, parsers.length).forEach((from, index, used) =>
    parsers[index].postMessage({ id, body: body.slice(from), until: (used[index + 1] ?? body.length) - from } satisfies ParseRequest),
  );
  return { id, parsed };
}

/** Sends `message` to every worker. */
function post(message: ParseRequest): void {
  for (const worker of workers ?? []) worker.postMessage(message);
}

/**
 * Begins parsing the body of document `text` in the workers, unless that is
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
 * The workers' trees of the body of document `text` (taken from the parse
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
