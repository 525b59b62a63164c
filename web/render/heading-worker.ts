// Scans the headings of a long text away from the page (headings-away.ts).
import { scanMarkdownHeadings, type MarkdownHeading } from './markdown-blocks';

export interface HeadingRequest {
  id: number;
  text: string;
}

/** The headings of request `id`; null when the text could not be scanned here. */
export interface HeadingReply {
  id: number;
  headings: MarkdownHeading[] | null;
}

self.onmessage = ({ data }: MessageEvent<HeadingRequest>) => {
  let headings: MarkdownHeading[] | null = null;
  try {
    headings = scanMarkdownHeadings(data.text);
  } catch (error) {
    // The page scans the text itself then.
    console.error('Scanning the headings away from the page failed:', error);
  }
  self.postMessage({ id: data.id, headings } satisfies HeadingReply);
};
