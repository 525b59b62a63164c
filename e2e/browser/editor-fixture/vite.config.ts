import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { workerPackageForms } from '../../../web/editor/controller/parse-worker-build.ts';
import { formulaTypesetterOnDemand } from '../../../web/editor/controller/formula-typesetter-build.ts';
import { cssMinifyOptions } from '../../../web/shell/css-build.ts';

// Builds the test-only editor page (reader, editor controller; the collaboration
// panel with `?collaboration`) into its own folder.
export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  logLevel: 'warn',
  css: cssMinifyOptions,
  plugins: [formulaTypesetterOnDemand()],
  // The editor's parse worker runs without a page.
  worker: { plugins: () => [workerPackageForms()] },
  build: {
    outDir: resolve(import.meta.dirname, '../../../build/e2e-editor'),
    emptyOutDir: true,
    target: 'es2022',
    // The test page carries the whole editor in one chunk.
    chunkSizeWarningLimit: 4000,
    rollupOptions: { input: { editor: resolve(import.meta.dirname, 'editor.html') } },
  },
});
