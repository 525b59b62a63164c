import { describe, expect, it } from 'vitest';
import { codePointChange, rebaseChange, type TextChange } from './panel-input';

/** `text` with `change` applied, positions in code points. */
function applyChange(text: string, change: TextChange): string {
  const points = Array.from(text);
  points.splice(change.start, change.deleteCount, ...Array.from(change.text));
  return points.join('');
}

describe('a local change moved onto a text a peer changed', () => {
  it.each([
    ['typed before the peer', 'Hello world', '>Hello world', 'Hello brave world', '>Hello brave world'],
    ['typed after the peer', 'Hello world', 'Hello world!', 'Hello brave world', 'Hello brave world!'],
    ['typed at the same spot', 'ab', 'aXb', 'aYb', 'aXYb'],
    ['after an emoji the peer added', 'ab', 'abX', '😀ab', '😀abX'],
    ['deleting across what the peer removed', 'one two six', 'one six', 'one  six', 'one six'],
    ['deleting inside what the peer replaced', 'one two three', 'one tw three', 'one 2 three', 'one 2 three'],
  ])('%s', (_name, base, local, remote, expected) => {
    const change = rebaseChange(codePointChange(base, local), codePointChange(base, remote));
    expect(applyChange(remote, change)).toBe(expected);
  });
});
