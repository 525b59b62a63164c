import { expect, test } from 'vitest';
import { createCarriedHistory } from './carried-history';

test('undo goes back through the texts of the views that went, and redo comes again while nothing else changed', () => {
  const history = createCarriedHistory();
  // The visual view typed twice, then the source view once.
  history.carry(['a', 'ab', 'abc']);
  history.carry(['abc', 'abcd']);
  expect(history.undo('abcd')).toBe('abc');
  expect(history.undo('abc')).toBe('ab');
  expect(history.redo('ab')).toBe('abc');
  expect(history.undo('abc')).toBe('ab');
  expect(history.undo('ab')).toBe('a');
  expect(history.undo('a')).toBeNull();
  // Text typed meanwhile ends the redo.
  expect(history.redo('a typed')).toBeNull();
  expect(history.redo('a')).toBeNull();
});

test('a view left without a change adds no step; clearing forgets every step', () => {
  const history = createCarriedHistory();
  history.carry(['one', 'two']);
  history.carry(['two']);
  history.carry(['two']);
  expect(history.undo('two')).toBe('one');
  history.carry(['one', 'three']);
  history.clear();
  expect(history.undo('three')).toBeNull();
});
