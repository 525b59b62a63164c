import { expect, test } from 'vitest';
import type { CaretTarget } from '../reader/caret-target';
import { sourceOffsetOfPress } from './source-press';

const press = (line: number, text: string, offset: number): CaretTarget => ({ line, textblock: 0, text, offset, top: 0 });
const front = '---\ntitle: x\n---\n';

test.each([
  ['the end of a paragraph', 'One.\n\nLast paragraph here.\n', 0, press(2, 'Last paragraph here.', 20), 'Last paragraph here.|\n'],
  ['after a space', 'One.\n\nLast paragraph here.\n', 0, press(2, 'Last paragraph here.', 5), 'Last |paragraph'],
  ['past emphasis and a line break', 'Intro\n\nSome *bold\ntext* here\n', 0, press(2, 'Some bold text here', 15), 'text* |here'],
  ['in a deep quote, after front matter', `${front}> > > > deep words\n`, front.length, press(0, 'deep words', 4), 'deep| words'],
  ['an item after the first of a list', '- first\n- second item\n', 0, { ...press(0, 'second item', 6), textblock: 1 }, 'second| item'],
])('%s', (_, text, bodyStart, target, expected) => {
  const at = sourceOffsetOfPress(text, bodyStart, target);
  const marked = `${text.slice(0, at)}|${text.slice(at)}`;
  expect(marked).toContain(expected);
});
