import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the test-only collaboration page (the editor and the collaboration panel) into its own folder.
export default defineConfig({
  root: import.meta.dirname,
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: resolve(import.meta.dirname, '../../../build/e2e-collaboration'),
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4000,
    rollupOptions: { input: { collaboration: resolve(import.meta.dirname, 'collaboration.html') } },
  },
});
