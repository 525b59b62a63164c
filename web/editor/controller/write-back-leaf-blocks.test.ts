// Thematic breaks, headings, code and HTML blocks, definitions and paragraphs of the CommonMark examples: a letter typed at the end of each is written back.
import { describe, expect, test } from 'vitest';
import { checkExamples, keysAtEnd, pasteAtEnd, typeAtEnd, writeBack } from './write-back-fixture';

checkExamples('leaf blocks');

describe('text typed or pasted right after an HTML block', () => {
  test.each([
    ['a block ended by a blank line starts a paragraph', '<div>\nbar\n</div>\n*foo*\n', '<div>\nbar\n</div>\n*foo*\n\nZ\n'],
    ['a declaration', '<!DOCTYPE html>\n', '<!DOCTYPE html>\n\nZ\n'],
    ['a block after a paragraph', '_world_.\n</pre>\n\n</td></tr></table>\n', '_world_.\n</pre>\n\n</td></tr></table>\n\nZ\n'],
    ['inline HTML stays in its paragraph', 'a <b>x</b>\n', 'a <b>x</b>Z\n'],
  ])('%s', async (_, body, expected) => {
    const { saved, reason, readsAsShown } = await writeBack(body, keysAtEnd('Z'));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });

  test.each([
    ['pasted', '<div>\nfoo\n</div>\n', pasteAtEnd('Z'), '<div>\nfoo\n</div>\n\nZ\n'],
    ['pasted after a paragraph', 'Para.\n\n<div>\nfoo\n</div>\n', pasteAtEnd('Zed'), 'Para.\n\n<div>\nfoo\n</div>\n\nZed\n'],
    ['put in by a change other than a key', '<div>\nfoo\n</div>\n', typeAtEnd('Z'), '<div>\nfoo\n</div>\n\nZ\n'],
  ])('text %s starts a paragraph after the block', async (_, body, edit, expected) => {
    const { saved, reason, readsAsShown } = await writeBack(body, edit);
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });

  test('a block that runs to the end of the document takes no paragraph after it: the letter is refused', async () => {
    const body = '<style\n  type="text/css">\n\nfoo\n';
    const { saved, reason } = await writeBack(body, keysAtEnd('Z'));
    expect(reason).toBe('reads-differently');
    expect(saved).toBe(body);
  });
});
