import { describe, expect, it } from 'vitest';
import { ENTRY_BUDGET_BYTES, entryBreaches } from './check-entry-chunk.mjs';

describe('entry chunk check', () => {
  const chunk = (file: string, bytes: number, modules: string[]) => ({ file, bytes, modules });
  const shell = chunk('assets/index-1.js', 180_000, ['web/shell/main.ts', 'web/core/paths.ts', 'node_modules/dompurify/dist/purify.es.mjs']);

  it('passes an entry that imports nothing heavy and stays within the budget', () => {
    expect(entryBreaches({ entry: shell.file, chunks: [shell, chunk('assets/i18n-2.js', 40_000, ['web/i18n/index.ts'])] })).toEqual([]);
  });

  it.each([
    ['the visual editor', 'node_modules/@milkdown/core/lib/index.js'],
    ['the visual editor', 'node_modules/prosemirror-view/dist/index.js'],
    ['the source editor', 'node_modules/@codemirror/view/dist/index.js'],
    ['the diagram library', 'node_modules/mermaid/dist/mermaid.core.mjs'],
  ])('names %s loaded with the entry, in the entry or in a chunk it imports statically', (name, module) => {
    expect(entryBreaches({ entry: shell.file, chunks: [{ ...shell, modules: [...shell.modules, module] }] })).toEqual([
      `assets/index-1.js is loaded with the entry and holds ${name} (${module})`,
    ]);
    expect(entryBreaches({ entry: shell.file, chunks: [shell, chunk('assets/dist-3.js', 1_000, [module])] })).toEqual([
      `assets/dist-3.js is loaded with the entry and holds ${name} (${module})`,
    ]);
  });

  it('counts every chunk loaded with the entry against the budget', () => {
    const heavy = chunk('assets/render-4.js', ENTRY_BUDGET_BYTES - shell.bytes + 1, ['web/render/index.ts']);
    expect(entryBreaches({ entry: shell.file, chunks: [shell, heavy] })).toEqual([
      `the entry and its static imports hold ${ENTRY_BUDGET_BYTES + 1} bytes of script, more than ${ENTRY_BUDGET_BYTES}`,
    ]);
  });
});
