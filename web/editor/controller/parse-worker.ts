// Parses the visual editor's Markdown away from the page: a document's syntax
// trees, a piece at a time as the editor cuts it, made while the reader shows
// it and kept here until the editor asks for them.
import { markdownReader, readPieces, syntaxFingerprint, type ReadPiece } from './markdown-syntax';

/**
 * `body`: parse the body of request `id` and keep its trees; `send`: send
 * them (and forget them); `drop`: forget them unsent.
 */
export type ParseRequest = { id: number; body: string } | { id: number; send: true } | { id: number; drop: true };

/**
 * One piece of the body of request `id`, each in a message of its own (the
 * page takes in a small message at a time), then the end: `done`, or
 * `failed` when the body could not be parsed here.
 */
export type ParseReply = { id: number; piece: ReadPiece } | { id: number; done: true; fingerprint: string } | { id: number; failed: true };

const reader = markdownReader();
/** The syntax this worker knows (`syntaxFingerprint`). */
const fingerprint = syntaxFingerprint(reader.data());
const reply = (message: ParseReply) => self.postMessage(message);
/** The trees of each request not yet sent; null when its body could not be parsed. */
const kept = new Map<number, ReadPiece[] | null>();

self.onmessage = ({ data }: MessageEvent<ParseRequest>) => {
  const { id } = data;
  if ('body' in data) {
    try {
      kept.set(id, readPieces((text) => reader.parse(text), data.body));
    } catch (error) {
      // The editor parses the body itself then.
      console.error('Parsing the document away from the page failed:', error);
      kept.set(id, null);
    }
    return;
  }
  // Requests are handled in order: a body asked for has been parsed.
  const pieces = kept.get(id);
  kept.delete(id);
  if ('drop' in data) return;
  if (!pieces) return reply({ id, failed: true });
  for (const piece of pieces) reply({ id, piece });
  reply({ id, done: true, fingerprint });
};
