import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import { READER_MODULE } from './check-entry-chunk.mjs';
import { firstPaintPreloads } from './first-paint-preload.mjs';

it("preloads the reader's chunks and style sheets the page does not load already, and nothing loaded later", () => {
  const root = resolve(import.meta.dirname, '..');
  const output = (fileName: string, modules: string[], imports: string[] = [], importedCss: string[] = [], isEntry = false) => ({
    type: 'chunk',
    fileName,
    isEntry,
    code: '',
    imports,
    moduleIds: modules.map((module) => resolve(root, module)),
    viteMetadata: { importedCss: new Set(importedCss) },
  });
  const bundle = Object.fromEntries(
    [
      output('assets/index-1.js', ['web/shell/main.ts'], ['assets/i18n-2.js'], ['assets/index-1.css'], true),
      output('assets/i18n-2.js', ['web/i18n/index.ts']),
      output('assets/editor-3.js', [READER_MODULE], ['assets/text-4.js', 'assets/i18n-2.js'], ['assets/editor-3.css']),
      output('assets/text-4.js', ['web/editor/text/search.ts']),
      output('assets/editor-controller-5.js', ['web/editor/controller/editor-controller.ts'], ['assets/text-4.js'], ['assets/controller-5.css']),
    ].map((chunk) => [chunk.fileName, chunk]),
  );
  const html =
    '<script type="module" crossorigin src="/assets/index-1.js"></script><link rel="modulepreload" crossorigin href="/assets/i18n-2.js"><link rel="stylesheet" crossorigin href="/assets/index-1.css">';
  expect(firstPaintPreloads(html, bundle, '/').map((tag) => tag.attrs)).toEqual([
    { rel: 'modulepreload', crossorigin: true, href: '/assets/editor-3.js' },
    { rel: 'preload', as: 'style', crossorigin: true, href: '/assets/editor-3.css' },
    { rel: 'modulepreload', crossorigin: true, href: '/assets/text-4.js' },
  ]);
});
