// Offline start-up timing, run by hand (after `make build`):
//   node bench/offline-bench.mjs [--runs=5] [--engines=chromium,webkitgtk]
// Serves the browser edition from build/web-dist, visits it once in a fresh
// profile so the offline worker caches it, and stores a Library draft, which
// start-up then restores as the last document. It then measures the time from
// the start of navigation to the frame in which the reader shows that
// document: online (the worker controls the page, the server answers) and
// offline (the server stopped: everything comes from the worker's cache).
// WebKitGTK is measured where its MiniBrowser runs the worker; otherwise it
// says so. Its driver answers a reload once the page has loaded, so a
// document painted before then counts as painted at that moment.
import { resolve } from 'node:path';
import { startStaticServer } from '../scripts/static-server.mjs';
import { chromiumEngine, webkitEngine } from './browser-engines.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const RUNS = Number(option('runs', '5'));
const ENGINES = option('engines', 'chromium,webkitgtk').split(',');
const VIEWPORT = { width: 1200, height: 900 };
const TITLE = 'Trip notes';

/** A restored document of some 20 KB: prose, lists and a table under headings. */
function draftText() {
  const parts = [`# ${TITLE}\n`];
  for (let day = 1; parts.join('\n').length < 20_000; day += 1) {
    parts.push(`## Day ${day}\n`, 'Walked along the harbour to the old lighthouse, then inland through the meadows. '.repeat(6) + '\n');
    parts.push(`- breakfast at the market\n- ferry at ${8 + (day % 4)}:15\n- [ ] postcards\n`, `| km | hours |\n| --- | --- |\n| ${day * 3} | ${day % 5 + 2} |\n`);
  }
  return parts.join('\n');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const until = async (what, check, limit = 120_000) => {
  const end = Date.now() + limit;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
};

/** Whether a worker controls the page and has cached the page itself. */
const controlledAndCached = () =>
  (async () => {
    if (!navigator.serviceWorker?.controller) return false;
    const name = (await caches.keys()).find((key) => key.startsWith('brindlemar-shell-'));
    return !!name && !!(await (await caches.open(name)).match(location.href));
  })();

/**
 * Reloads the page and answers the milliseconds from the start of navigation
 * (the page's time origin) to the frame in which the reader shows the
 * restored document's heading, checked at every frame.
 */
async function timedReload(page) {
  await page.reload();
  return page.evaluate(
    (title) =>
      new Promise((done) => {
        const tick = () => (document.querySelector('#editor .brin-reader h1')?.textContent === title ? done(performance.now()) : requestAnimationFrame(tick));
        tick();
      }),
    TITLE,
  );
}

async function measure(engine, app) {
  const origin = `http://127.0.0.1:${app.address().port}`;
  const page = await engine.open(`${origin}/`);
  try {
    // Every start-up step has run: none of them writes the settings after the draft.
    await until('start-up', () => page.evaluate(() => document.getElementById('app')?.dataset.brinStarted === 'true').catch(() => false));
    if (!(await page.evaluate(() => 'serviceWorker' in navigator && isSecureContext))) return null;
    const draft = await page.evaluate((text) => window.brindlemar.createBrowserDraft('Trip notes.md', text), draftText());
    if (!draft?.ok) throw new Error(`The draft was not stored: ${JSON.stringify(draft)}`);
    const last = await page.evaluate(() => window.brindlemar.getSettings().then((settings) => settings.browserLastDocument));
    if (last !== draft.path) throw new Error(`The draft is not the last document: ${last}`);
    await until('the worker and its cache', () => page.evaluate(controlledAndCached).catch(() => false), 60_000);
    // One load under the worker caches what this start-up loads late.
    await timedReload(page);
    const online = [];
    for (let run = 0; run < RUNS; run += 1) online.push(await timedReload(page));
    await app.stop();
    const offline = [];
    for (let run = 0; run < RUNS; run += 1) offline.push(await timedReload(page));
    return { online, offline };
  } finally {
    await page.close();
  }
}

const ms = (values) => `median ${median(values).toFixed(1)} ms (${values.map((value) => value.toFixed(0)).join(', ')})`;
for (const name of ENGINES) {
  const engine = name === 'webkitgtk' ? await webkitEngine(VIEWPORT) : await chromiumEngine(VIEWPORT);
  const app = await startStaticServer(resolve(root, 'build/web-dist'), 0);
  try {
    const result = await measure(engine, app);
    if (!result) {
      console.log(`navigation to the restored document painted [${engine.name}]: no service worker in this engine, not measured`);
      continue;
    }
    console.log(`navigation to the restored document painted, online under the worker [${engine.name}]: ${ms(result.online)}`);
    console.log(`navigation to the restored document painted, offline from the worker's cache [${engine.name}]: ${ms(result.offline)}`);
  } catch (error) {
    console.log(`navigation to the restored document painted [${engine.name}]: not measured: ${error instanceof Error ? error.message : error}`);
  } finally {
    if (app.listening) await app.stop();
    await engine.close();
  }
}
