import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { sandboxPagePlugin } from './web/extensions/sandbox-build';

// The web interface: built into one folder that the program embeds whole.
// Chunks are named "<module>-<8 hex>.<ext>" in one folder beside the pages.
export default defineConfig({
  root: resolve(__dirname, 'web/shell'),
  publicDir: resolve(__dirname, 'web/shell/public'),
  base: '/',
  plugins: [sandboxPagePlugin(resolve(__dirname, 'web/extensions/sandbox-page.html'))],
  build: {
    outDir: resolve(__dirname, 'build/web-dist'),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: resolve(__dirname, 'web/shell/index.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        hashCharacters: 'hex',
      },
    },
  },
});
