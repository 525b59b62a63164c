import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only rendering page into its own folder.
export default defineConfig({
  root: resolve(__dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(__dirname, '../../build/e2e-render'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { render: resolve(__dirname, 'fixtures/render.html') } },
  },
});
