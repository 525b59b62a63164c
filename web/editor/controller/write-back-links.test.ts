// Links, images, autolinks and raw HTML of the CommonMark examples: a letter typed at the end of each is written back.
import { expect, test } from 'vitest';
import { checkExamples, keysAtEnd, writeBack } from './write-back-fixture';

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
  ['*[bar](/url)*\n', '*[bar](/url)*Z\n'],
  ['*see [bar](/url)*\n', '*see [bar](/url)Z*\n'],
])('a letter typed after a link takes the emphasis around the link, not the link text\'s own: %j', async (body, expected) => {
  const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd('Z'));
  expect(reason).toBe('applied');
  expect(saved).toBe(expected);
  expect(readsAsShown).toBe(true);
});
