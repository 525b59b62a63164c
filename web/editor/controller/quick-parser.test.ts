import { createRequire } from 'node:module';
import type { Crepe } from '@milkdown/crepe';
import { remarkCtx, schemaCtx } from '@milkdown/kit/core';
import { ParserState } from '@milkdown/kit/transformer';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { createTestEditor } from './editor-fixture';
import { quickParser } from './quick-parser';

const specExamples = (createRequire(import.meta.url)('commonmark-spec') as { tests: { markdown: string }[] }).tests.map(({ markdown }) => markdown);
const extended = [
  '| a | b |\n| :-- | --: |\n| `x` | **y** |\n',
  '- [ ] open\n- [x] done\n',
  '~~gone~~ and ~one~\n',
  'Note[^1].\n\n[^1]: The note.\n',
  'Inline $x^2$ and\n\n$$\n\\int f\n$$\n',
  '![picture](a.png "title")\n\nwww.example.org and <https://example.org>\n',
];

let crepe: Crepe;
beforeAll(async () => {
  ({ crepe } = await createTestEditor());
});
afterAll(() => crepe.destroy());

test("the quick parser makes the library parser's document of every CommonMark example and of the extended syntax", () => {
  const { ctx } = crepe.editor;
  const [schema, remark] = [ctx.get(schemaCtx), ctx.get(remarkCtx)];
  const quick = quickParser(schema, remark);
  const library = ParserState.create(schema, remark);
  const differing = [...specExamples, ...extended].filter((markdown) => !quick(markdown).eq(library(markdown)));
  expect(differing).toEqual([]);
});
