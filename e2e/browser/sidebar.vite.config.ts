import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only sidebar page into its own folder.
export default defineConfig({
  root: resolve(__dirname, 'fixtures'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(__dirname, '../../build/e2e-sidebar'),
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rollupOptions: { input: { sidebar: resolve(__dirname, 'fixtures/sidebar.html') } },
  },
});
