// Browser Library timings, run by hand:
//   node bench/library-bench.mjs [--documents=1000] [--folders=50]
// Serves the built browser edition (build/web-dist) to headless Chromium and,
// in each durable store (the origin-private file system, and IndexedDB with
// the origin-private store hidden), fills the Library with generated
// documents, then measures reading the folder tree and searching it: a common
// word (the hit limit ends the search early) and a word found only in the last
// document (every document is read). Medians of five runs, measured in the page.
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { startStaticServer } from '../scripts/static-server.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const DOCUMENTS = Number(option('documents', '1000'));
const FOLDERS = Number(option('folders', '50'));
const RUNS = 5;
const LIBRARY = 'web:/Browser Library';

const stores = [
  { name: 'opfs', init: () => undefined },
  {
    name: 'indexeddb',
    init: () => Object.defineProperty(StorageManager.prototype, 'getDirectory', { value: undefined, configurable: true }),
  },
];

const server = await startStaticServer(resolve(root, 'build/web-dist'), 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
try {
  for (const store of stores) {
    const context = await browser.newContext();
    await context.addInitScript(store.init);
    const page = await context.newPage();
    await page.goto(origin);
    await page.waitForSelector('#app[data-brin-ready="true"]', { state: 'attached' });
    const figures = await page.evaluate(
      async ({ documents, folders, runs, library }) => {
        const host = window.brindlemar;
        const status = await host.getBrowserLibraryStatus();
        const words = ['brindle', 'marsh', 'ledger', 'quiet', 'harbour', 'signal', 'copper', 'meadow', 'lantern', 'orbit'];
        const started = performance.now();
        for (let index = 0; index < documents; index += 1) {
          const prose = Array.from({ length: 300 }, (_, word) => words[(index * 7 + word * 3) % words.length]).join(' ');
          const rare = index === documents - 1 ? '\nzephyrine appears once.\n' : '';
          await host.createWorkspaceFile(library, `folder-${index % folders}/note-${index}.md`, `# Note ${index}\n\n${prose}\n${rare}`, true);
        }
        const filled = performance.now() - started;
        const median = async (work) => {
          const times = [];
          for (let run = 0; run < runs; run += 1) {
            const start = performance.now();
            await work();
            times.push(performance.now() - start);
          }
          return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
        };
        return {
          kind: status.kind,
          filled,
          readFolder: await median(() => host.readFolder(library)),
          searchCommon: await median(() => host.searchWorkspace(library, 'lantern', 80)),
          searchRare: await median(() => host.searchWorkspace(library, 'zephyrine', 80)),
        };
      },
      { documents: DOCUMENTS, folders: FOLDERS, runs: RUNS, library: LIBRARY },
    );
    const line = (label, ms) => console.log(`${label.padEnd(44)} ${ms.toFixed(1).padStart(9)} ms  [${figures.kind}]`);
    line(`fill ${DOCUMENTS} documents in ${FOLDERS} folders`, figures.filled);
    line('readFolder of the Library', figures.readFolder);
    line('search, common word (80 hits)', figures.searchCommon);
    line('search, word of the last document only', figures.searchRare);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
