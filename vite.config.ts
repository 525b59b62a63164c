import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { entryReport } from './scripts/check-entry-chunk.mjs';
import { sandboxPagePlugin } from './web/extensions/sandbox-build.ts';
import { offlineChunkGroups, offlineWorkerPlugin } from './web/shell/offline/offline-build.ts';

// The web interface: built into one folder that the program embeds whole.
// Chunks are named "<module>-<8 hex>.<ext>" in one folder beside the pages.
export default defineConfig({
  root: resolve(import.meta.dirname, 'web/shell'),
  publicDir: resolve(import.meta.dirname, 'web/shell/public'),
  base: '/',
  plugins: [sandboxPagePlugin(resolve(import.meta.dirname, 'web/extensions/sandbox-page.html')), entryReport(), offlineWorkerPlugin()],
  build: {
    // The editor, renderer and diagram libraries load on demand as chunks of
    // their own; the entry stays small, so only those lazy chunks are large.
    chunkSizeWarningLimit: 1200,
    outDir: resolve(import.meta.dirname, 'build/web-dist'),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'web/shell/index.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        hashCharacters: 'hex',
        // The editor's plain-text helpers (source ranges, search, the fidelity
        // guard) serve the reader and the editor both: in a chunk of their
        // own, the reader loads them without the editor's chunk.
        // The offline list names the modules of `offlineChunkGroups`, so each keeps a chunk of its own.
        codeSplitting: {
          groups: [{ name: 'editor-text', test: /web\/editor\/(fidelity\/|text\/|reader\/source-range)/ }, ...offlineChunkGroups],
        },
      },
    },
  },
});
