// The writing review's analysis: readability figures and style findings for
// English prose, computed on the device with fixed word lists. Markdown that
// is not prose (front matter, code, link destinations, markup) is masked
// first with spaces, so every offset still points into the given text.

export interface WritingAnalysisOptions {
  language: string;
  longSentenceWords: number;
  repeatWindowWords: number;
  repeatMinimumOccurrences: number;
  readingWordsPerMinute: number;
}

export const DEFAULT_WRITING_ANALYSIS_OPTIONS: Readonly<WritingAnalysisOptions> = Object.freeze({
  language: 'en',
  longSentenceWords: 25,
  repeatWindowWords: 20,
  repeatMinimumOccurrences: 2,
  readingWordsPerMinute: 220,
});

export interface TextRange {
  start: number;
  end: number;
}

interface Word extends TextRange {
  text: string;
  normalized: string;
}

interface Sentence {
  range: TextRange;
  paragraph: number;
  words: Word[];
}

export interface LongSentenceFinding {
  kind: 'longSentence';
  range: TextRange;
  text: string;
  wordCount: number;
  threshold: number;
}
export interface PassiveVoiceFinding {
  kind: 'passiveVoice';
  range: TextRange;
  sentenceRange: TextRange;
  text: string;
  auxiliary: string;
  participle: string;
  confidence: 'heuristic';
}
export interface ImmediateRepeatFinding {
  kind: 'immediateRepeat';
  word: string;
  range: TextRange;
  ranges: TextRange[];
  text: string;
  displayWord: string;
}
export interface RepeatedWordFinding {
  kind: 'repeatedWord';
  word: string;
  count: number;
  ranges: TextRange[];
  firstRange: TextRange;
  displayWord: string;
}
export interface FillerFinding {
  kind: 'filler';
  phrase: string;
  normalized: string;
  replacement: string | null;
  range: TextRange;
  confidence: 'heuristic';
}
export type WritingFinding = LongSentenceFinding | PassiveVoiceFinding | ImmediateRepeatFinding | RepeatedWordFinding | FillerFinding;

export interface WritingMetrics {
  characters: number;
  charactersWithoutWhitespace: number;
  words: number;
  uniqueWords: number;
  sentences: number;
  paragraphs: number;
  syllables: number;
  averageWordsPerSentence: number;
  averageWordsPerParagraph: number;
  averageSentencesPerParagraph: number;
  longestSentenceWords: number;
  readingTimeSeconds: number;
  readingEase: number | null;
  gradeLevel: number | null;
}

export interface WritingAnalysis {
  version: 1;
  language: string;
  options: WritingAnalysisOptions;
  metrics: WritingMetrics;
  findings: {
    longSentences: LongSentenceFinding[];
    passiveVoice: PassiveVoiceFinding[];
    immediateRepeats: ImmediateRepeatFinding[];
    repeatedWords: RepeatedWordFinding[];
    filler: FillerFinding[];
  };
  summary: { totalFindings: number; longSentences: number; passiveVoice: number; repeats: number; filler: number };
}

const words = (list: string) => new Set(list.split(' '));

const STOP_WORDS = words(
  'a an and are as at be been but by can could did do does for from had has have he her hers him his how i if in into is it its may me might more most my no not of on or our ours she should so some such than that the their theirs them then there these they this those to too us was we were what when where which who why will with would you your yours',
);
const AUXILIARIES = words('am are be became become becomes been being get gets getting got gotten is was were');
const PASSIVE_ADVERBS = words('also already always carefully currently eventually fully never not often partly quickly recently still usually');
const IRREGULAR_PARTICIPLES = words(
  'awoken beaten bent bitten blown broken brought built bought caught chosen come cut dealt done drawn driven eaten fallen felt fled flown forgotten found frozen given gone grown heard held hidden hit kept known laid led left lost made meant met paid put read ridden risen run said seen sent set shown shut sold spoken spent split stolen struck sworn swept swum taken taught thought thrown told torn understood woken won worn written',
);
const ADJECTIVAL_PARTICIPLES = words(
  'advanced aged beloved complicated concerned crowded determined educated excited gifted interested learned limited married pleased prepared related retired satisfied skilled talented tired united worried',
);

/** Filler phrases in search order, with the replacement (null: remove). */
const FILLER_PHRASES: ReadonlyArray<readonly [string, string | null]> = [
  ['for all intents and purposes', null],
  ['it is important to note that', null],
  ['it should be noted that', null],
  ['at this point in time', 'now'],
  ['due to the fact that', 'because'],
  ['in order to', 'to'],
  ['in my opinion', null],
  ['i believe', null],
  ['i think', null],
  ['kind of', null],
  ['sort of', null],
  ['as a matter of fact', null],
  ['basically', null],
  ['actually', null],
  ['literally', null],
  ['somewhat', null],
  ['perhaps', null],
  ['maybe', null],
  ['really', null],
  ['quite', null],
  ['very', null],
  ['just', null],
];

const WORD = /[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*/gu;
const WORD_CHARACTER = /[\p{L}\p{N}_]/u;

function normalizeOptions(options: Partial<WritingAnalysisOptions>): WritingAnalysisOptions {
  const number = (value: unknown, fallback: number, minimum: number) =>
    typeof value === 'number' && Number.isFinite(value) ? Math.max(minimum, Math.floor(value)) : fallback;
  const defaults = DEFAULT_WRITING_ANALYSIS_OPTIONS;
  return {
    language: options.language === undefined || options.language === null || String(options.language) === '' ? 'en' : String(options.language),
    longSentenceWords: number(options.longSentenceWords, defaults.longSentenceWords, 1),
    repeatWindowWords: number(options.repeatWindowWords, defaults.repeatWindowWords, 1),
    repeatMinimumOccurrences: number(options.repeatMinimumOccurrences, defaults.repeatMinimumOccurrences, 2),
    readingWordsPerMinute: number(options.readingWordsPerMinute, defaults.readingWordsPerMinute, 1),
  };
}

/** Lines of `text` with their offsets; the line break stays outside `text`. */
function linesOf(text: string): Array<{ start: number; end: number; text: string }> {
  const lines = [];
  const pattern = /[^\n]*(?:\n|$)/g;
  for (let match = pattern.exec(text); match && match[0] !== ''; match = pattern.exec(text)) {
    const raw = match[0];
    lines.push({ start: match.index, end: match.index + raw.length, text: raw.replace(/\r?\n$/, '') });
  }
  return lines;
}

/** The text with front matter, code, link destinations, URLs, citations, tags and markup replaced by spaces; offsets are kept. */
export function maskMarkdownForWritingAnalysis(text = ''): string {
  const units = text.split('');
  const blanked = new Uint8Array(units.length);
  const blank = (start: number, end: number) => {
    for (let i = start; i < end; i += 1) {
      if (units[i] === '\n' || units[i] === '\r') continue;
      units[i] = ' ';
      blanked[i] = 1;
    }
  };
  const masked = () => units.join('');
  const lines = linesOf(text);

  // Front matter.
  let firstBodyLine = 0;
  if (lines.length > 0 && /^\uFEFF?---[ \t]*$/.test(lines[0].text)) {
    const closing = lines.findIndex((line, index) => index > 0 && /^(?:---|\.\.\.)[ \t]*$/.test(line.text));
    if (closing > 0) {
      blank(0, lines[closing].end);
      firstBodyLine = closing + 1;
    }
  }

  // Fenced code.
  for (let index = firstBodyLine; index < lines.length; index += 1) {
    const opening = /^ {0,3}(`{3,}|~{3,})/.exec(lines[index].text);
    if (!opening) continue;
    const run = opening[1];
    let closing = index + 1;
    for (; closing < lines.length; closing += 1) {
      const candidate = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(lines[closing].text);
      if (candidate && candidate[1][0] === run[0] && candidate[1].length >= run.length) break;
    }
    const last = Math.min(closing, lines.length - 1);
    blank(lines[index].start, lines[last].end);
    index = last;
  }

  // Inline code.
  for (let i = 0; i < units.length; ) {
    if (units[i] !== '`') {
      i += 1;
      continue;
    }
    let length = 1;
    while (units[i + length] === '`') length += 1;
    let end = -1;
    for (let j = i + length; j < units.length && units[j] !== '\n'; ) {
      if (units[j] !== '`') {
        j += 1;
        continue;
      }
      let other = 1;
      while (units[j + other] === '`') other += 1;
      if (other === length) {
        end = j + other;
        break;
      }
      j += other;
    }
    if (end < 0) {
      i += length;
      continue;
    }
    blank(i, end);
    i = end;
  }

  // Links and images: destinations and labels go, link text stays.
  for (const pattern of [/(!?)\[[^\]\n]*\]\([^)\n]*\)/g, /(!?)\[[^\]\n]*\]\[[^\]\n]*\]/g]) {
    for (const match of masked().matchAll(pattern)) {
      const start = match.index;
      if (blanked[start]) continue;
      const end = start + match[0].length;
      if (match[1]) {
        blank(start, end);
        continue;
      }
      blank(start, start + 1);
      blank(start + match[0].indexOf(']'), end);
    }
  }

  // URLs, citations, footnote references and tags.
  const markup = [/<[A-Za-z][A-Za-z0-9+.-]*:[^<>\s]*>/g, /https?:\/\/[^\s<>()]+/gi, /\[(?:\^|[+-]?@)[^\]\n]*\]/g, /<!--[\s\S]*?-->|<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>/g];
  for (const pattern of markup) {
    for (const match of masked().matchAll(pattern)) blank(match.index, match.index + match[0].length);
  }

  // Line markers and reference definitions.
  for (const line of linesOf(masked())) {
    if (line.text.trim() === '') continue;
    // The destination may be blanked already; the definition is recognised in the given text.
    if (/^ {0,3}\[[^\]]+\]:[ \t]*\S/.test(text.slice(line.start, line.start + line.text.length))) {
      blank(line.start, line.start + line.text.length);
      continue;
    }
    const marker = /^[ \t]*(?:#{1,6}(?:[ \t]+|$)|> ?|[-+*][ \t]+|\d+[.)][ \t]+)/.exec(line.text);
    if (marker) blank(line.start, line.start + marker[0].length);
  }

  for (let i = 0; i < units.length; i += 1) if (units[i] === '*' || units[i] === '_' || units[i] === '~') blank(i, i + 1);
  return masked();
}

/** Lower-cases unit by unit, so offsets into the result are offsets into `text`. */
function lowerKeepingOffsets(text: string): string {
  let lower = '';
  for (const unit of text) {
    const changed = unit.toLowerCase();
    lower += changed.length === unit.length ? changed : unit;
  }
  return lower;
}

function findWords(masked: string, from = 0, to = masked.length): Word[] {
  const found: Word[] = [];
  WORD.lastIndex = from;
  for (let match = WORD.exec(masked); match && match.index < to; match = WORD.exec(masked)) {
    const end = Math.min(match.index + match[0].length, to);
    const text = masked.slice(match.index, end);
    found.push({ text, normalized: text.toLowerCase(), start: match.index, end });
  }
  return found;
}

export function countSyllables(word: string): number {
  let letters = word.toLowerCase().replace(/[^a-z]/g, '');
  if (letters === '') return 0;
  if (letters.length <= 3) return 1;
  letters = letters.replace(/(?:[a-km-z]es|[a-km-z]e|ed)$/, '').replace(/^y/, '');
  return Math.max(1, letters.match(/[aeiouy]{1,2}/g)?.length ?? 0);
}

/** Trimmed pieces of `masked` between `start` and `end`, cut after each match of `separator`. */
/** `start`..`end` without white space at either side, or null when nothing is left. */
function trimmed(masked: string, start: number, end: number): TextRange | null {
  let a = start;
  let b = end;
  while (a < b && /\s/.test(masked[a])) a += 1;
  while (b > a && /\s/.test(masked[b - 1])) b -= 1;
  return b > a ? { start: a, end: b } : null;
}

function pieces(masked: string, start: number, end: number, separator: RegExp): TextRange[] {
  const ranges: TextRange[] = [];
  let from = start;
  const push = (to: number) => {
    const range = trimmed(masked, from, to);
    if (range) ranges.push(range);
  };
  separator.lastIndex = start;
  for (let match = separator.exec(masked); match && match.index < end; match = separator.exec(masked)) {
    const cut = match.index + match[0].length;
    if (cut > end) break;
    push(cut);
    from = cut;
    if (match[0] === '') separator.lastIndex += 1;
  }
  push(end);
  return ranges;
}

function sentenceRanges(masked: string, paragraph: TextRange, language: string): TextRange[] {
  let segmenter: Intl.Segmenter | null = null;
  try {
    segmenter = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(language, { granularity: 'sentence' }) : null;
  } catch {
    segmenter = null;
  }
  if (!segmenter) return pieces(masked, paragraph.start, paragraph.end, /[.!?][”’"')\]}]*(?=\s|$)/g);
  const ranges: TextRange[] = [];
  const text = masked.slice(paragraph.start, paragraph.end);
  for (const segment of segmenter.segment(text)) {
    const start = paragraph.start + segment.index;
    const range = trimmed(masked, start, start + segment.segment.length);
    if (range) ranges.push(range);
  }
  return ranges;
}

const round = (value: number) => Math.round((value + Number.EPSILON) * 10) / 10;
const ratio = (a: number, b: number) => (b === 0 ? 0 : round(a / b));

function passiveFindings(text: string, sentence: Sentence): PassiveVoiceFinding[] {
  const found: PassiveVoiceFinding[] = [];
  const list = sentence.words;
  for (let i = 0; i < list.length - 1; ) {
    if (!AUXILIARIES.has(list[i].normalized)) {
      i += 1;
      continue;
    }
    let j = i + 1;
    for (let skipped = 0; skipped < 2 && j < list.length && PASSIVE_ADVERBS.has(list[j].normalized); skipped += 1) j += 1;
    const participle = list[j]?.normalized;
    const isParticiple = participle !== undefined && (IRREGULAR_PARTICIPLES.has(participle) || /(?:ed|en)$/.test(participle)) && !ADJECTIVAL_PARTICIPLES.has(participle);
    if (!isParticiple) {
      i += 1;
      continue;
    }
    found.push({
      kind: 'passiveVoice',
      range: { start: list[i].start, end: list[j].end },
      sentenceRange: { ...sentence.range },
      text: text.slice(list[i].start, list[j].end),
      auxiliary: list[i].text,
      participle: list[j].text,
      confidence: 'heuristic',
    });
    i = j + 1;
  }
  return found;
}

function repeatedWords(all: Word[], options: WritingAnalysisOptions): RepeatedWordFinding[] {
  const groups = new Map<string, number[]>();
  all.forEach((word, index) => {
    if ([...word.normalized].length < 4 || STOP_WORDS.has(word.normalized)) return;
    const positions = groups.get(word.normalized) ?? [];
    positions.push(index);
    groups.set(word.normalized, positions);
  });
  const found: Array<RepeatedWordFinding & { first: number }> = [];
  for (const [word, positions] of groups) {
    if (positions.length < options.repeatMinimumOccurrences) continue;
    if (!positions.some((position, i) => i > 0 && position - positions[i - 1] <= options.repeatWindowWords)) continue;
    const ranges = positions.map((position) => ({ start: all[position].start, end: all[position].end }));
    found.push({ kind: 'repeatedWord', word, count: positions.length, ranges, firstRange: { ...ranges[0] }, displayWord: all[positions[0]].text, first: positions[0] });
  }
  found.sort((a, b) => b.count - a.count || a.first - b.first);
  return found.map(({ first: _first, ...finding }) => finding);
}

function fillerFindings(text: string, masked: string): FillerFinding[] {
  const lower = lowerKeepingOffsets(masked);
  const kept: FillerFinding[] = [];
  const isWordCharacter = (unit: string | undefined) => unit !== undefined && WORD_CHARACTER.test(unit);
  for (const [phrase, replacement] of FILLER_PHRASES) {
    for (let at = lower.indexOf(phrase); at >= 0; at = lower.indexOf(phrase, at + phrase.length)) {
      const end = at + phrase.length;
      if (isWordCharacter(lower[at - 1]) || isWordCharacter(lower[end])) continue;
      if (kept.some((other) => at < other.range.end && other.range.start < end)) continue;
      kept.push({ kind: 'filler', phrase: text.slice(at, end), normalized: phrase, replacement, range: { start: at, end }, confidence: 'heuristic' });
    }
  }
  return kept.sort((a, b) => a.range.start - b.range.start);
}

export function analyzeWriting(text = '', options: Partial<WritingAnalysisOptions> = {}): WritingAnalysis {
  const normalized = normalizeOptions(options);
  const masked = maskMarkdownForWritingAnalysis(text);
  const all = findWords(masked);

  const paragraphs = pieces(masked, 0, masked.length, /\r?\n(?:[ \t]*\r?\n)+/g).filter((range) => findWords(masked, range.start, range.end).length > 0);
  const sentences: Sentence[] = [];
  paragraphs.forEach((paragraph, index) => {
    for (const range of sentenceRanges(masked, paragraph, normalized.language)) {
      const inside = findWords(masked, range.start, range.end);
      if (inside.length > 0) sentences.push({ range, paragraph: index, words: inside });
    }
  });

  const longSentences: LongSentenceFinding[] = sentences
    .filter((sentence) => sentence.words.length > normalized.longSentenceWords)
    .map((sentence) => ({
      kind: 'longSentence',
      range: { ...sentence.range },
      text: text.slice(sentence.range.start, sentence.range.end),
      wordCount: sentence.words.length,
      threshold: normalized.longSentenceWords,
    }));
  const passiveVoice = sentences.flatMap((sentence) => passiveFindings(text, sentence));
  const immediateRepeats: ImmediateRepeatFinding[] = [];
  for (let i = 1; i < all.length; i += 1) {
    const [first, second] = [all[i - 1], all[i]];
    if (first.normalized !== second.normalized) continue;
    immediateRepeats.push({
      kind: 'immediateRepeat',
      word: second.normalized,
      range: { start: first.start, end: second.end },
      ranges: [
        { start: first.start, end: first.end },
        { start: second.start, end: second.end },
      ],
      text: text.slice(first.start, second.end),
      displayWord: second.text,
    });
  }
  const repeated = repeatedWords(all, normalized);
  const filler = fillerFindings(text, masked);

  const wordCount = all.length;
  const syllables = all.reduce((sum, word) => sum + countSyllables(word.text), 0);
  const measurable = wordCount > 0 && sentences.length > 0;
  const metrics: WritingMetrics = {
    characters: text.length,
    charactersWithoutWhitespace: masked.replace(/\s/g, '').length,
    words: wordCount,
    uniqueWords: new Set(all.map((word) => word.normalized)).size,
    sentences: sentences.length,
    paragraphs: paragraphs.length,
    syllables,
    averageWordsPerSentence: ratio(wordCount, sentences.length),
    averageWordsPerParagraph: ratio(wordCount, paragraphs.length),
    averageSentencesPerParagraph: ratio(sentences.length, paragraphs.length),
    longestSentenceWords: sentences.reduce((longest, sentence) => Math.max(longest, sentence.words.length), 0),
    readingTimeSeconds: wordCount === 0 ? 0 : Math.max(1, Math.round((wordCount / normalized.readingWordsPerMinute) * 60)),
    readingEase: measurable ? round(206.835 - 1.015 * (wordCount / sentences.length) - 84.6 * (syllables / wordCount)) : null,
    gradeLevel: measurable ? round(0.39 * (wordCount / sentences.length) + 11.8 * (syllables / wordCount) - 15.59) : null,
  };
  const findings = { longSentences, passiveVoice, immediateRepeats, repeatedWords: repeated, filler };
  return {
    version: 1,
    language: normalized.language,
    options: normalized,
    metrics,
    findings,
    summary: {
      totalFindings: longSentences.length + passiveVoice.length + immediateRepeats.length + repeated.length + filler.length,
      longSentences: longSentences.length,
      passiveVoice: passiveVoice.length,
      repeats: immediateRepeats.length + repeated.length,
      filler: filler.length,
    },
  };
}
