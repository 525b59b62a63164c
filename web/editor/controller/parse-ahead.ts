// The visual editor's parse of a document, begun in a worker as soon as the
// editor is asked to prepare it: the page then only turns the syntax trees
// into the editor's document. Where workers are unavailable, or the worker
// fails, the editor parses the text itself.
import type { Root } from 'mdast';
import type { ReadPiece } from './markdown-syntax';
import type { ParseReply, ParseRequest } from './parse-worker';

/** The syntax trees of a body's pieces, each taken once, by the piece's text. */
export interface ParsedAhead {
  /** The syntax the worker knew (`syntaxFingerprint`): the trees serve only a parse that knows the same. */
  readonly fingerprint: string;
  take(text: string): Root | undefined;
}

/** The worker; null once it failed or where workers are unavailable. */
let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, (reply: ParseReply | null) => void>();

function stopWorker(): void {
  worker?.terminate();
  worker = null;
  for (const answer of waiting.values()) answer(null);
  waiting.clear();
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
  worker.onmessage = ({ data }: MessageEvent<ParseReply>) => {
    waiting.get(data.id)?.(data);
    waiting.delete(data.id);
  };
  worker.onerror = (event) => {
    console.error('The parse worker failed:', event.message);
    stopWorker();
  };
  worker.onmessageerror = stopWorker;
  return worker;
}

/** Begins parsing `body` in the worker; settles with its trees, or null when the page has to parse it. */
export function parseAhead(body: string): Promise<ParsedAhead | null> {
  const parser = parseWorker();
  if (!parser) return Promise.resolve(null);
  const id = (nextId += 1);
  return new Promise<ParseReply | null>((answer) => {
    waiting.set(id, answer);
    const request: ParseRequest = { id, body };
    parser.postMessage(request);
  }).then((reply) => (reply?.pieces ? parsedAheadOf(reply.fingerprint, reply.pieces) : null));
}

/** The pieces a worker read, each tree to be taken once. */
export function parsedAheadOf(fingerprint: string, pieces: readonly ReadPiece[]): ParsedAhead {
  const trees = new Map<string, Root[]>();
  for (const { text, tree } of pieces) trees.set(text, [...(trees.get(text) ?? []), tree]);
  return { fingerprint, take: (text) => trees.get(text)?.shift() };
}
