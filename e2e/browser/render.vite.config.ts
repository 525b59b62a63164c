import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only rendering page into its own folder.
export default defineConfig({
  root: resolve(import.meta.dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(import.meta.dirname, '../../build/e2e-render'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { render: resolve(import.meta.dirname, 'fixtures/render.html') } },
  },
});
