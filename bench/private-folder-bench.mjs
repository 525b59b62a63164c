// Private folder timings, run by hand:
//   node bench/private-folder-bench.mjs [--engines=chromium,webkitgtk] [--iterations=600000] [--bytes=1000000]
// Builds a page over the private-folder library and measures, in headless
// Chromium and in WebKitGTK (the desktop edition's engine), the two waits of
// the panel's private tab: unlocking (PBKDF2 at the folder's work factor and
// the key check) and "Check now" on a 1 MB document (listing, authenticating,
// decrypting and comparing). Each figure is the median of three runs.
import { resolve } from 'node:path';
import { build } from 'vite';
import { startStaticServer } from '../scripts/static-server.mjs';
import { chromiumEngine, webkitEngine } from './browser-engines.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const ENGINES = option('engines', 'chromium,webkitgtk').split(',');
const ITERATIONS = Number(option('iterations', '600000'));
const BYTES = Number(option('bytes', '1000000'));
const RUNS = 3;
const VIEWPORT = { width: 800, height: 600 };
const outDir = resolve(root, 'build/bench-private-folder');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

await build({ root: resolve(import.meta.dirname, 'private-folder-page'), base: './', logLevel: 'error', build: { outDir, emptyOutDir: true } });
const server = await startStaticServer(outDir, 0);
const origin = `http://127.0.0.1:${server.address().port}`;

try {
  for (const name of ENGINES) {
    const engine = name === 'webkitgtk' ? await webkitEngine(VIEWPORT) : await chromiumEngine(VIEWPORT);
    try {
      const unlocks = [];
      const checks = [];
      for (let run = 0; run < RUNS; run += 1) {
        const page = await engine.open(`${origin}/index.html`);
        const { unlock, check } = await page.evaluate(async (settings) => {
          while (!window.privateFolderBench) await new Promise((done) => setTimeout(done, 20));
          return window.privateFolderBench.measure(settings);
        }, { bytes: BYTES, iterations: ITERATIONS });
        unlocks.push(unlock);
        checks.push(check);
        await page.close();
      }
      console.log(`unlock at ${ITERATIONS} iterations [${engine.name}]: median ${median(unlocks).toFixed(0)} ms`);
      console.log(`check now, ${BYTES} bytes [${engine.name}]: median ${median(checks).toFixed(0)} ms`);
    } finally {
      await engine.close();
    }
  }
} finally {
  server.close();
}
