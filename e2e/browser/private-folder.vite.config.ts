import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only private folder page into its own folder.
export default defineConfig({
  root: resolve(import.meta.dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(import.meta.dirname, '../../build/e2e-private-folder'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { 'private-folder': resolve(import.meta.dirname, 'fixtures/private-folder.html') } },
  },
});
