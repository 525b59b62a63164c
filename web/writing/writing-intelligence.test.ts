import { describe, expect, it } from 'vitest';
import { analyzeWriting, countSyllables, maskMarkdownForWritingAnalysis } from './writing-intelligence';

const sentenceOf = (count: number) => `${Array.from({ length: count }, (_, i) => `Word${i}`).join(' ')}.`;
/** `first` and `second` `apart` words from each other, padded with distinct filler words. */
const apart = (word: string, distance: number) => [word, ...Array.from({ length: distance - 1 }, (_, i) => `pad${i}`), word].join(' ') + '.';

describe('analyzeWriting', () => {
  it('gives zero figures and no findings for an empty text', () => {
    const result = analyzeWriting('');
    expect(result.metrics).toMatchObject({ words: 0, sentences: 0, paragraphs: 0, readingTimeSeconds: 0, readingEase: null, gradeLevel: null, averageWordsPerSentence: 0 });
    expect(result.summary.totalFindings).toBe(0);
  });

  it('counts a sentence as long only above the threshold', () => {
    expect(analyzeWriting(sentenceOf(25)).findings.longSentences).toEqual([]);
    const [long] = analyzeWriting(`Short one. ${sentenceOf(26)}`).findings.longSentences;
    expect(long).toMatchObject({ wordCount: 26, threshold: 25, range: { start: 11 } });
  });

  it.each([
    ['The report was carefully written.', [['was carefully written', 'was', 'written']]],
    ['She was tired.', []],
    ['It was quickly and carefully done', []],
    ['The wall is painted and the door was broken.', [['is painted', 'is', 'painted'], ['was broken', 'was', 'broken']]],
  ])('finds passive voice in %j', (text, expected) => {
    const found = analyzeWriting(text).findings.passiveVoice;
    expect(found.map((finding) => [finding.text, finding.auxiliary, finding.participle])).toEqual(expected);
    for (const finding of found) expect(text.slice(finding.range.start, finding.range.end)).toBe(finding.text);
  });

  it('finds immediate repeats of adjacent words only', () => {
    const [repeat] = analyzeWriting('We read the the notes.').findings.immediateRepeats;
    expect(repeat).toMatchObject({ word: 'the', text: 'the the', range: { start: 8, end: 15 }, displayWord: 'the' });
    expect(analyzeWriting('The data shows data.').findings.immediateRepeats).toEqual([]);
  });

  it.each([
    ['report', 20, true],
    ['report', 30, false],
    ['there', 3, false],
    ['data', 3, true],
  ])('reports "%s" used twice %i words apart: %s', (word, distance, reported) => {
    const found = analyzeWriting(apart(word, distance)).findings.repeatedWords;
    expect(found.some((finding) => finding.word === word)).toBe(reported);
  });

  it('sorts repeated words by count, then by first position', () => {
    const found = analyzeWriting('alpha beta beta gamma alpha beta.').findings.repeatedWords;
    expect(found.map((finding) => [finding.word, finding.count])).toEqual([
      ['beta', 3],
      ['alpha', 2],
    ]);
  });

  it('finds filler as whole words, with replacements, outside masked code and destinations', () => {
    const text = 'In order to win, everything is really [really good](https://really.example/really) and `really`.';
    const filler = analyzeWriting(text).findings.filler;
    expect(filler.map((finding) => [finding.phrase, finding.replacement, text.slice(finding.range.start, finding.range.end)])).toEqual([
      ['In order to', 'to', 'In order to'],
      ['really', null, 'really'],
      ['really', null, 'really'],
    ]);
    expect(filler[2].range.start).toBe(text.indexOf('[really') + 1);
  });

  it('keeps the earlier listed phrase when two overlap', () => {
    const filler = analyzeWriting('It is due to the fact that we left.').findings.filler;
    expect(filler.map((finding) => finding.normalized)).toEqual(['due to the fact that']);
  });

  it('computes readability with one decimal', () => {
    const { metrics } = analyzeWriting('The cat sat.\n\nThe dog ran far away today.');
    expect(metrics).toMatchObject({ words: 9, sentences: 2, paragraphs: 2, averageWordsPerSentence: 4.5, averageSentencesPerParagraph: 1, longestSentenceWords: 6, readingTimeSeconds: 2 });
    expect(metrics.readingEase).toBe(Math.round((206.835 - 1.015 * 4.5 - 84.6 * (metrics.syllables / 9)) * 10) / 10);
  });
});

describe('masking', () => {
  it('keeps every offset and blanks everything that is not prose', () => {
    const text = '---\ntitle: Words here\n---\n# Heading\n\n```js\nconst prose = 1;\n```\nSee <https://x.y> and [^1] and [@doe, p. 4] <b>bold</b>.\n[ref]: https://x.y';
    const masked = maskMarkdownForWritingAnalysis(text);
    expect(masked).toHaveLength(text.length);
    expect(masked.split('\n')).toHaveLength(text.split('\n').length);
    expect(masked.match(/\S+/g)).toEqual(['Heading', 'See', 'and', 'and', 'bold', '.']);
  });

  it('does not count an unclosed backtick or front matter without a closing line as code', () => {
    const masked = maskMarkdownForWritingAnalysis('---\nan open `tick');
    expect(masked).toBe('---\nan open `tick');
  });
});

it.each([
  ['the', 1],
  ['table', 2],
  ['makes', 1],
  ['created', 1],
  ['yellow', 2],
  ['readability', 5],
  ['42', 0],
])('counts the syllables of %s as %i', (word, syllables) => {
  expect(countSyllables(word)).toBe(syllables);
});
