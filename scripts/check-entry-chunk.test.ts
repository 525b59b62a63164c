import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ENTRY_BUDGET_BYTES, READER_MODULE, entryBreaches, firstPaintReport } from './check-entry-chunk.mjs';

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
    ['the code highlighter', 'node_modules/highlight.js/lib/core.js'],
    ['the math typesetter', 'node_modules/katex-export/dist/katex.mjs'],
  ])('names %s loaded for the first paint, in the entry or in a chunk loaded with it', (name, module) => {
    expect(entryBreaches({ entry: shell.file, chunks: [{ ...shell, modules: [...shell.modules, module] }] })).toEqual([
      `assets/index-1.js is loaded for the first paint and holds ${name} (${module})`,
    ]);
    expect(entryBreaches({ entry: shell.file, chunks: [shell, chunk('assets/dist-3.js', 1_000, [module])] })).toEqual([
      `assets/dist-3.js is loaded for the first paint and holds ${name} (${module})`,
    ]);
  });

  it('counts every chunk of the first paint against the budget', () => {
    const heavy = chunk('assets/render-4.js', ENTRY_BUDGET_BYTES - shell.bytes + 1, ['web/render/index.ts']);
    expect(entryBreaches({ entry: shell.file, chunks: [shell, heavy] })).toEqual([
      `the chunks of the first paint hold ${ENTRY_BUDGET_BYTES + 1} bytes of script, more than ${ENTRY_BUDGET_BYTES}`,
    ]);
  });

  it("reports the entry and the reader's chunk with what each imports statically, and nothing loaded later", () => {
    const root = resolve(import.meta.dirname, '..');
    const output = (fileName: string, modules: string[], imports: string[] = [], isEntry = false) => ({
      type: 'chunk',
      fileName,
      isEntry,
      code: 'x'.repeat(10),
      imports,
      moduleIds: modules.map((module) => resolve(root, module)),
    });
    const bundle = Object.fromEntries(
      [
        output('assets/index-1.js', ['web/shell/main.ts'], ['assets/i18n-2.js'], true),
        output('assets/i18n-2.js', ['web/i18n/index.ts']),
        output('assets/editor-3.js', [READER_MODULE], ['assets/render-4.js']),
        output('assets/render-4.js', ['web/render/article.ts', 'node_modules/katex-export/dist/katex.mjs']),
        output('assets/editor-controller-5.js', ['web/editor/controller/editor-controller.ts'], ['assets/render-4.js']),
      ].map((chunk) => [chunk.fileName, chunk]),
    );
    const report = firstPaintReport(bundle);
    expect(report?.chunks.map((each) => each.file)).toEqual(['assets/index-1.js', 'assets/editor-3.js', 'assets/i18n-2.js', 'assets/render-4.js']);
    expect(entryBreaches(report!)).toEqual([
      'assets/render-4.js is loaded for the first paint and holds the math typesetter (node_modules/katex-export/dist/katex.mjs)',
    ]);
  });
});
