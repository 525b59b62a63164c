// Words, visible characters and reading time of a Markdown text, for the
// status bar. Code counts characters but no words.
import { parseBlockStructure } from '../../render/markdown-blocks';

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
  for (const token of parseBlockStructure(text)) {
    if ((token.type !== 'fence' && token.type !== 'code_block') || !token.map) continue;
    for (let line = token.map[0]; line < token.map[1] && line < lines.length; line += 1) lines[line] = '';
  }
  return lines
    .join('\n')
    .replace(/`[^`]*`/g, ' ')
    // A link's text stops at a bracket and its target at a closing bracket, so
    // that each match attempt ends at the next one: open brackets without end
    // made every attempt run to the end of the text.
    .replace(/!\[[^\][]*\]\([^)\]]*\)/g, ' ')
    .replace(/\[([^\][]*)\]\([^)\]]*\)/g, '$1')
    .replace(/[#>*_~|-]+/g, ' ');
}

// A segment with a decimal digit is a number, which is a word. WebKitGTK's
// segmenter calls numbers not word-like (V8 and ICU call them words), so the
// desktop counted "Roadmap 2027" as one word and the browser as two.
const DIGIT = /\p{Nd}/u;

/** The longest piece of a line given to a segmenter at once. */
const PIECE_CHARS = 2000;

/**
 * `line` cut into pieces of at most PIECE_CHARS, each cut after a blank (which
 * ends any word or character), else between two code points. The engines'
 * segmenters take time growing with the square of a long string's length: a
 * line of 250 KB took minutes.
 */
function* piecesOf(line: string): Generator<string> {
  let start = 0;
  while (line.length - start > PIECE_CHARS) {
    let end = start + PIECE_CHARS;
    // Looked for back to the piece's start only: a search of the whole line
    // for a character it lacks (a tab) made a long line's count quadratic.
    let blank = end - 1;
    while (blank > start && line[blank] !== ' ' && line[blank] !== '\t') blank -= 1;
    if (blank > start) end = blank + 1;
    else if (/[\uDC00-\uDFFF]/.test(line[end])) end -= 1;
    yield line.slice(start, end);
    start = end;
  }
  yield line.slice(start);
}

const wordsIn = (line: string) => {
  let words = 0;
  for (const piece of piecesOf(line)) for (const segment of wordSegmenter.segment(piece)) if (segment.isWordLike || DIGIT.test(segment.segment)) words += 1;
  return words;
};

/**
 * The characters of an all-ASCII line that are not blanks, or null for any
 * other line. Each ASCII character is a grapheme of its own (CR LF, the one
 * pair, is blank), so no segmenter is needed: it took most of the time a
 * long note's count took.
 */
function asciiCharacters(line: string): number | null {
  let characters = 0;
  for (let at = 0; at < line.length; at += 1) {
    const code = line.charCodeAt(at);
    if (code > 0x7f) return null;
    // Blanks: tab, line feed, vertical tab, form feed, carriage return, space.
    if (code !== 0x20 && (code < 0x09 || code > 0x0d)) characters += 1;
  }
  return characters;
}

const charactersIn = (line: string) => {
  const ascii = asciiCharacters(line);
  if (ascii !== null) return ascii;
  let characters = 0;
  for (const piece of piecesOf(line)) for (const { segment } of graphemeSegmenter.segment(piece)) if (/\S/u.test(segment)) characters += 1;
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

/** A text at least this long is counted away from the page, or in slices. */
export const SLICED_CHARS = 200_000;
/** The longest a slice of counting holds the page. */
const SLICE_MS = 8;

const nextTask = () => new Promise<void>((settle) => setTimeout(settle, 0));

/**
 * The statistics of a long text counted a few lines at a time, the page
 * taking its keys in between (segmenting 20 MB takes a minute); null once
 * `stale` says a newer text is to be counted.
 */
export async function countInSlices(text: string, stale: () => boolean): Promise<DocumentStatistics | null> {
  const prose = proseOf(text).split('\n');
  const lines = text.split('\n');
  let words = 0;
  let characters = 0;
  let sliceStart = performance.now();
  for (let line = 0; line < lines.length; line += 1) {
    for (const piece of piecesOf(prose[line] ?? '')) {
      words += wordsIn(piece);
      if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        if (stale()) return null;
        sliceStart = performance.now();
      }
    }
    for (const piece of piecesOf(lines[line])) {
      characters += charactersIn(piece);
      if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        if (stale()) return null;
        sliceStart = performance.now();
      }
    }
  }
  return { words, characters, minutes: Math.max(1, Math.floor(words / WORDS_PER_MINUTE + 0.5)) };
}

export function documentStatistics(text: string): DocumentStatistics {
  const [words, wordLines] = countByLine(proseOf(text), wordsIn, knownWords);
  const [characters, characterLines] = countByLine(text, charactersIn, knownCharacters);
  knownWords = wordLines;
  knownCharacters = characterLines;
  return { words, characters, minutes: Math.max(1, Math.floor(words / WORDS_PER_MINUTE + 0.5)) };
}
