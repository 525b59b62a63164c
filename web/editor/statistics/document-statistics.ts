// Words, visible characters and reading time of a Markdown text, for the
// status bar. Code counts characters but no words.
import { parseMarkdownBlocks } from '../../render/markdown-blocks';

export interface DocumentStatistics {
  words: number;
  characters: number;
  /** Words at 220 a minute, rounded half up, at least 1. */
  minutes: number;
}

const WORDS_PER_MINUTE = 220;

const wordSegmenter = new Intl.Segmenter('und', { granularity: 'word' });
const graphemeSegmenter = new Intl.Segmenter('und', { granularity: 'grapheme' });

/** The text with code blocks blanked and inline markup reduced to the words a reader sees. */
function proseOf(text: string): string {
  const lines = text.split('\n');
  for (const token of parseMarkdownBlocks(text)) {
    if ((token.type !== 'fence' && token.type !== 'code_block') || !token.map) continue;
    for (let line = token.map[0]; line < token.map[1] && line < lines.length; line += 1) lines[line] = '';
  }
  return lines
    .join('\n')
    .replace(/`[^`]*`/g, ' ')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, ' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/[#>*_~|-]+/g, ' ');
}

export function documentStatistics(text: string): DocumentStatistics {
  let words = 0;
  for (const segment of wordSegmenter.segment(proseOf(text))) if (segment.isWordLike) words += 1;
  let characters = 0;
  for (const { segment } of graphemeSegmenter.segment(text)) if (/\S/u.test(segment)) characters += 1;
  return { words, characters, minutes: Math.max(1, Math.floor(words / WORDS_PER_MINUTE + 0.5)) };
}
