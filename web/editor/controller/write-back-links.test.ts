// Links, images, autolinks and raw HTML of the CommonMark examples: a letter typed at the end of each is written back.
import { expect, test } from 'vitest';
import { checkExamples, keysAtEnd, typeAtEnd, writeBack } from './write-back-fixture';

checkExamples('links and raw HTML');

test.each([
  ['[](./target.md)\n', '[](./target.md)Z\n'],
  ['[]()\n', '[]()Z\n'],
  ['[]()', '[]()Z\n'],
])('a letter typed on the line of an empty link, which the view shows as nothing, is saved on that line: %j', async (body, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd('Z'));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});

test.each([
  ['**foo [*bar*](/url)**\n', '**foo [*bar*](/url)Z**\n'],
  ['[*bar*](/url)\n', '[*bar*](/url)Z\n'],
  ['*[bar](/url)*\n', '*[bar](/url)*&#x5A;\n'],
  ['*see [bar](/url)*\n', '*see [bar](/url)Z*\n'],
])('a letter typed after a link takes the emphasis around the link, not the link text\'s own: %j', async (body, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd('Z'));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});

test.each([
  ['See the [manual]\n\n[manual]: https://example.org/m\n', 'See the [manual] and more.\n\n[manual]: https://example.org/m\n'],
  ['See [the guide][g]\n\n[g]: https://example.org/g\n', 'See [the guide][g] and more.\n\n[g]: https://example.org/g\n'],
  ['See the [manual]\n\n[manual]: /m "The manual"\n', 'See the [manual] and more.\n\n[manual]: /m "The manual"\n'],
])('a space typed after a reference link, then words after a pause, go on the paragraph\'s line, not the definition\'s: %j', async (body, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, [typeAtEnd(' '), typeAtEnd('and more.')]);
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});
