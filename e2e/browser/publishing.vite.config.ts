import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only publishing page into its own folder.
export default defineConfig({
  root: resolve(import.meta.dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(import.meta.dirname, '../../build/e2e-publishing'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { publishing: resolve(import.meta.dirname, 'fixtures/publishing.html') } },
  },
});
