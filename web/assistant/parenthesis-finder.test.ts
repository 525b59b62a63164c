import { describe, expect, it } from 'vitest';
import { createParenthesisFinder, escaped } from './parenthesis-finder';

/** The plain scan from one "(": the behaviour the finder must keep. */
function scanFrom(text: string, start: number): number {
  let depth = 0;
  let quote: string | null = null;
  let angle = false;
  for (let i = start + 1; i < text.length; i += 1) {
    const character = text[i];
    if (character === '\n' || character === '\r') return -1;
    if (escaped(text, i)) continue;
    if (quote) {
      if (character === quote) quote = null;
      continue;
    }
    if (angle) {
      if (character === '>') angle = false;
      continue;
    }
    if ((character === '"' || character === "'") && depth === 0) quote = character;
    else if (character === '<') angle = true;
    else if (character === '(') depth += 1;
    else if (character === ')') {
      if (depth === 0) return i;
      depth -= 1;
    }
  }
  return -1;
}

const openings = (text: string) => [...text].flatMap((character, index) => (character === '(' ? [index] : []));

describe('closing parentheses of link destinations', () => {
  it.each([
    ['(a)', 2],
    ['(a(b)c)', 6],
    ['(a ")" b)', 8],
    ['(a<)>)', 5],
    ['(a\\))', 4],
    ['(a\n)', -1],
    ['(((a)', -1],
    ['(("))', 4],
  ])('finds the end of %j', (text, end) => {
    expect(createParenthesisFinder(text).closing(0)).toBe(end);
  });

  it('answers as a scan from each "(" would, asked in any order', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let round = 0; round < 300; round += 1) {
      const text = Array.from({ length: 40 }, () => '()<>"\'\\\na'[Math.floor(random() * 9)]).join('');
      const finder = createParenthesisFinder(text);
      const starts = openings(text).sort(() => random() - 0.5);
      for (const start of starts) expect(finder.closing(start), `${JSON.stringify(text)} at ${start}`).toBe(scanFrom(text, start));
    }
  });

  it.each(['[a](', '[a](<', '[a]("', '[a]((('])('examines each character of a line of many %j a few times only', (unit) => {
    const work = (count: number) => {
      const text = `${unit.repeat(count)})`;
      const finder = createParenthesisFinder(text);
      for (const start of openings(text)) finder.closing(start);
      return finder.examined / text.length;
    };
    // A scan from every "(" would examine about a quarter of the line per "(".
    expect(work(1_000)).toBeLessThan(4);
    expect(work(16_000)).toBeLessThan(4);
  });
});
