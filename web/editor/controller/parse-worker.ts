// Parses the visual editor's Markdown away from the page: a document's syntax
// trees, a piece at a time as the editor cuts it, made while the reader shows it.
import { markdownReader, readPieces, syntaxFingerprint, type ReadPiece } from './markdown-syntax';

export interface ParseRequest {
  id: number;
  body: string;
}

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

self.onmessage = ({ data: { id, body } }: MessageEvent<ParseRequest>) => {
  try {
    // Each piece goes to the page once read: the page takes the pieces in
    // while the rest is read, not all in one moment at the end.
    for (const piece of readPieces((text) => reader.parse(text), body)) reply({ id, piece });
  } catch (error) {
    // The editor parses the body itself then.
    console.error('Parsing the document away from the page failed:', error);
    return reply({ id, failed: true });
  }
  reply({ id, done: true, fingerprint });
};
