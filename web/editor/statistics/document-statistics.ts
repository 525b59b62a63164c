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

// A segment with a decimal digit is a number, which is a word. WebKitGTK's
// segmenter calls numbers not word-like (V8 and ICU call them words), so the
// desktop counted "Roadmap 2027" as one word and the browser as two.
const DIGIT = /\p{Nd}/u;

const wordsIn = (line: string) => {
  let words = 0;
  for (const segment of wordSegmenter.segment(line)) if (segment.isWordLike || DIGIT.test(segment.segment)) words += 1;
  return words;
};

const charactersIn = (line: string) => {
  let characters = 0;
  for (const { segment } of graphemeSegmenter.segment(line)) if (/\S/u.test(segment)) characters += 1;
  return characters;
};

/**
 * `count` summed over the lines of `text`, reusing the counts of the lines
 * `known` holds; answers the counts of this text's lines too. Neither words
 * nor characters reach over a line break, so a text is counted line by line,
 * and a text typed into is counted again only in the lines that changed:
 * segmenting a long text at once also takes far longer than its lines one by one.
 */
function countByLine(text: string, count: (line: string) => number, known: ReadonlyMap<string, number>): [number, Map<string, number>] {
  const counted = new Map<string, number>();
  let total = 0;
  for (const line of text.split('\n')) {
    let figure = counted.get(line) ?? known.get(line);
    if (figure === undefined) figure = count(line);
    counted.set(line, figure);
    total += figure;
  }
  return [total, counted];
}

// The counts of the lines of the text counted last.
let knownWords: ReadonlyMap<string, number> = new Map();
let knownCharacters: ReadonlyMap<string, number> = new Map();

export function documentStatistics(text: string): DocumentStatistics {
  const [words, wordLines] = countByLine(proseOf(text), wordsIn, knownWords);
  const [characters, characterLines] = countByLine(text, charactersIn, knownCharacters);
  knownWords = wordLines;
  knownCharacters = characterLines;
  return { words, characters, minutes: Math.max(1, Math.floor(words / WORDS_PER_MINUTE + 0.5)) };
}
