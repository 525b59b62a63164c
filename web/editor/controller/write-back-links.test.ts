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
