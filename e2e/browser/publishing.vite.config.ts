import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { workerPackageForms } from '../../web/editor/controller/parse-worker-build.ts';

// Builds the test-only publishing page into its own folder.
export default defineConfig({
  root: resolve(import.meta.dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  // The editor's parse worker runs without a page.
  worker: { plugins: () => [workerPackageForms()] },
  build: {
    outDir: resolve(import.meta.dirname, '../../build/e2e-publishing'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { publishing: resolve(import.meta.dirname, 'fixtures/publishing.html') } },
  },
});
