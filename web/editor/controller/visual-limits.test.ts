import { describe, expect, it } from 'vitest';
import { MAX_LINE_CHARS, MAX_NESTING, MAX_PARAGRAPH_BRACKETS, MAX_VISUAL_CHARS, visualRefusal } from './visual-limits';

/** A list nested `levels` deep, each item indented under the one before. */
const nestedList = (levels: number) => Array.from({ length: levels }, (_, level) => `${'  '.repeat(level)}- item ${level}`).join('\n');

describe('visualRefusal', () => {
  it.each([
    ['an ordinary note', '# Title\n\nSee [the manual](a.md) and [[wiki]].\n\n> quoted\n> > twice\n\n- a\n  - b\n    1. c\n\n```\n        indented code\n```\n', null],
    ['nesting just inside the limit', `${'>'.repeat(MAX_NESTING)} deep`, null],
    ['nested quotes past the limit', `${'>'.repeat(20_000)} deep`, 'nesting'],
    ['quotes written with spaces', `${'> '.repeat(MAX_NESTING + 1)}deep`, 'nesting'],
    ['a list nested past the limit', nestedList(3 * MAX_NESTING), 'nesting'],
    ['ordered items nested past the limit', Array.from({ length: MAX_NESTING + 1 }, () => '1.').join(' ') + ' x', 'nesting'],
    ['many brackets in one paragraph', `Text ${'[a]('.repeat(MAX_PARAGRAPH_BRACKETS + 1)}`, 'brackets'],
    ['brackets over the lines of one paragraph', Array.from({ length: MAX_PARAGRAPH_BRACKETS + 1 }, () => '[').join('\n'), 'brackets'],
    ['a note past the size limit, in short paragraphs', 'Ordinary words.\n\n'.repeat(MAX_VISUAL_CHARS / 17 + 1), 'size'],
    ['a paragraph of one line past the line limit', `# Long\n\n${'word '.repeat(MAX_LINE_CHARS / 5 + 1)}\n`, 'line'],
    ['a line just inside the line limit', `# Long\n\n${'w'.repeat(MAX_LINE_CHARS)}\n`, null],
    ['the same words wrapped over many lines', `# Long\n\n${'word word word word word word word word\n'.repeat(MAX_LINE_CHARS / 20)}`, null],
    ['a deep quote after a long note of short lines', `${'a\n'.repeat(200_000)}${'>'.repeat(MAX_NESTING + 1)} deep`, 'nesting'],
    ['as many brackets spread over paragraphs', Array.from({ length: MAX_PARAGRAPH_BRACKETS + 1 }, (_, i) => `[link ${i}](x.md)`).join('\r\n\r\n'), null],
  ])('%s', (_, text, expected) => {
    expect(visualRefusal(text)).toBe(expected);
  });
});
