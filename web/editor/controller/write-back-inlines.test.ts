// Escapes, entities, code spans, emphasis, line breaks and the other inline examples of the CommonMark examples: a letter typed at the end of each is written back.
import { expect, test } from 'vitest';
import { checkExamples, keysAtEnd, typeAfter, writeBack } from './write-back-fixture';

checkExamples('inlines');

const manual = '\n\n[*foo* bar]: /url "title"\n';
test.each([
  ['bold text that begins with a space', '***foo* bar**\n', 'bar', '***foo* barZ**\n'],
  ['the same amid other blocks', 'Intro\n\n***foo* bar**\n\nOutro\n', 'bar', 'Intro\n\n***foo* barZ**\n\nOutro\n'],
  ['a reference link whose text begins with emphasis', `[*foo* bar]${manual}`, 'bar', `[*foo* bar]Z${manual}`],
  ['a full reference link of that kind', `[*foo* bar][]${manual}`, 'bar', `[*foo* bar][]Z${manual}`],
])('a letter typed after %s, which the serializer writes otherwise than the view shows it, is saved as typed', async (_, body, after, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, typeAfter(after, 'Z'));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});

test.each([
  ['*foo**\n', 'Z', '*foo**&#x5A;\n'],
  ['_foo__\n', 'Z', '_foo__&#x5A;\n'],
  ['__foo___\n', 'Z', '__foo___&#x5A;\n'],
  ['_foo____\n', 'Zed', '_foo____&#x5A;ed\n'],
  ['*foo* and **\n', 'Z', '*foo* and **Z\n'],
])('text typed against delimiters that would pair otherwise (%j, then %j) begins with a character reference, only there', async (body, typed, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd(typed));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});

test.each([
  ['*foo **bar *baz* bim** bop*\n', '*foo **bar baz bim** bopZ*\n', '*foo **bar *baz* bim** bopZ*\n'],
  ['*foo [*bar*](/url)*\n', '*foo [bar](/url)Z*\n', '*foo [*bar*](/url)Z*\n'],
  ['_foo *bar* baz_\n', '_foo bar bazZ_\n', '_foo *bar* bazZ_\n'],
])('emphasis within emphasis (%j) is shown as the outer one going on past the inner one, and a letter typed at its end is saved in it', async (body, shown, expected) => {
  const result = await writeBack(body, keysAtEnd('Z'));
  expect(result.shown).toBe(shown);
  expect(result.reason).toBe('applied');
  expect(result.saved).toBe(expected);
  expect(result.readsAsShown).toBe(true);
});

test.each([
  ['Tom &amp;\n', ' Jerry', 'Tom &amp; Jerry\n'],
  ['Issue &#35;\n', '1', 'Issue &#35;1\n'],
])('text typed right after a character reference at the end of a paragraph (%j, then %j) is saved after it', async (body, typed, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd(typed));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});

test.each([
  ['strong emphasis, which the serializer ends before the space', '**foo bar**\n', '**foo bar** \n', '**foo bar Zed**\n'],
  ['a setext heading, whose underline the serializer lengthens', 'Foo *bar\nbaz*\n====\n', 'Foo *bar\nbaz* \n====\n', 'Foo *bar\nbaz Zed*\n====\n'],
  ['inline HTML', 'foo <!ELEMENT br EMPTY>\n', 'foo <!ELEMENT br EMPTY> \n', 'foo <!ELEMENT br EMPTY> Zed\n'],
  ['a code span of white space', '` `\n`  `\n', '` `\n`  ` \n', '` `\n`  ` Zed\n'],
  ['a heading with a closing sequence', '## foo ##\n  ###   bar    ###\n', '## foo ##\n  ###   bar     ###\n', '## foo ##\n  ###   bar Zed    ###\n'],
  ['a list marker in emphasis, which stays text', ' *-*\n', ' *-* \n', ' *- Zed*\n'],
  ['an empty heading, where the space goes in nowhere', '## \n#\n### ###\n', '## \n#\n### ###\n', '## \n#\n### Zed ###\n'],
  ['a definition, where the space would begin a paragraph', '[foo]: /url\n', '[foo]: /url\n', '[foo]: /url\nZed\n'],
])('a space typed at the end of %s, a pause, then a word: each save holds what was typed where the view shows it', async (_, body, afterSpace, afterWord) => {
  const space = await writeBack(body, keysAtEnd(' '));
  expect([space.saved, space.readsAsShown]).toEqual([afterSpace, true]);
  expect(['applied', 'unchanged']).toContain(space.reason);
  const word = await writeBack(body, [keysAtEnd(' '), keysAtEnd('Zed')]);
  expect([word.reason, word.saved, word.readsAsShown]).toEqual(['applied', afterWord, true]);
});
