// Parses the visual editor's Markdown away from the page: a document's syntax
// trees, a piece at a time as the editor cuts it, made while the reader shows it.
import { markdownReader, readPieces, syntaxFingerprint, type ReadPiece } from './markdown-syntax';

export interface ParseRequest {
  id: number;
  body: string;
}

export interface ParseReply {
  id: number;
  /** The syntax this worker knows (`syntaxFingerprint`). */
  fingerprint: string;
  /** Null when the body could not be parsed here. */
  pieces: ReadPiece[] | null;
}

const reader = markdownReader();
const fingerprint = syntaxFingerprint(reader.data());

self.onmessage = ({ data }: MessageEvent<ParseRequest>) => {
  let pieces: ReadPiece[] | null = null;
  try {
    pieces = readPieces((text) => reader.parse(text), data.body);
  } catch (error) {
    // The editor parses the body itself then.
    console.error('Parsing the document away from the page failed:', error);
  }
  const reply: ParseReply = { id: data.id, fingerprint, pieces };
  self.postMessage(reply);
};
