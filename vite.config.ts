import { resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import { entryReport } from './scripts/check-entry-chunk.mjs';
import { firstPaintPreload } from './scripts/first-paint-preload.mjs';
import { sandboxPagePlugin } from './web/extensions/sandbox-build.ts';
import { cssMinifyOptions } from './web/shell/css-build.ts';
import { offlineChunkGroups, offlineWorkerPlugin } from './web/shell/offline/offline-build.ts';
import { workerPackageForms } from './web/editor/controller/parse-worker-build.ts';
import { formulaTypesetterOnDemand } from './web/editor/controller/formula-typesetter-build.ts';

// The math plugin of the article renderer falls back to a KaTeX of its own
// when it is given none; the renderer always hands it the export copy, so the
// fallback resolves to that copy instead of adding a second one to the bundle.
function oneKatexCopy(): Plugin {
  return {
    name: 'brindlemar-one-katex',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source === 'katex' && importer?.includes('/node_modules/@vscode/markdown-it-katex/')) return this.resolve('katex-export', importer, { skipSelf: true });
      return null;
    },
  };
}

// The web interface: built into one folder that the program embeds whole.
// Chunks are named "<module>-<8 hex>.<ext>" in one folder beside the pages.
export default defineConfig({
  root: resolve(import.meta.dirname, 'web/shell'),
  publicDir: resolve(import.meta.dirname, 'web/shell/public'),
  base: '/',
  css: cssMinifyOptions,
  plugins: [oneKatexCopy(), formulaTypesetterOnDemand(), sandboxPagePlugin(resolve(import.meta.dirname, 'web/extensions/sandbox-page.html')), entryReport(), firstPaintPreload(), offlineWorkerPlugin()],
  // The editor's parse worker runs without a page.
  worker: { plugins: () => [workerPackageForms()] },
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
        // guard and the line-break helpers of web/core) serve the reader and
        // the editor both: in a chunk of their own, the reader loads them
        // without the editor's chunk.
        // The offline list names the modules of `offlineChunkGroups`, so each keeps a chunk of its own.
        codeSplitting: {
          groups: [{ name: 'editor-text', test: /web\/(editor\/(fidelity\/|text\/|reader\/source-range)|core\/(line-breaks|common-length))/ }, ...offlineChunkGroups],
        },
      },
    },
  },
});
