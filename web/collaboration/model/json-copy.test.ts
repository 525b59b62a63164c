import { describe, expect, it } from 'vitest';
import { copyJson, utf8ByteLength } from './json-copy';

describe('the UTF-8 size of a text', () => {
  it.each([
    ['empty', ''],
    ['ASCII, control characters included', 'plain text\n\t\u007f'],
    ['two-byte letters after ASCII', `${'a'.repeat(1000)}é ß`],
    ['three-byte characters', '日本語 ₤'],
    ['a surrogate pair', 'x😀y'],
    ['a lone high surrogate, at the end too', 'a\ud83db\ud83d'],
    ['a lone low surrogate', 'a\ude00b'],
  ])('is what the encoder writes for %s', (_name, text) => {
    // A lone surrogate is written as U+FFFD, three bytes.
    expect(utf8ByteLength(text)).toBe(new TextEncoder().encode(text).length);
  });

  it('refuses a copy one byte over its limit, counted in bytes, not characters', () => {
    const value = { text: 'é'.repeat(10) };
    const size = new TextEncoder().encode(JSON.stringify(value)).length;
    expect(copyJson(value, size)).toEqual(value);
    expect(() => copyJson(value, size - 1)).toThrow('Collaboration payload is too large');
  });
});
