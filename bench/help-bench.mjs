// Help and theme studio timings, run by hand after `make build`:
//   node bench/help-bench.mjs [--runs=5]
// Serves the built browser edition (build/web-dist) and measures in headless
// Chromium: the size of each help and studio chunk (raw and gzip), the time
// from F1 to the shown Welcome article on the first opening (module and
// texts fetched) and on later ones, and the search's work per keystroke
// (input event to the rendered result list) while a query is typed.
import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { startStaticServer } from '../scripts/static-server.mjs';

const root = resolve(import.meta.dirname, '..');
const dist = resolve(root, 'build/web-dist');
const RUNS = Number(process.argv.find((arg) => arg.startsWith('--runs='))?.split('=')[1] ?? '5');
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

console.log('== chunks (raw / gzip)');
for (const name of readdirSync(resolve(dist, 'assets')).filter((file) => /^(help-panel|help-messages|theme-studio|theme-messages)-/.test(file)).sort()) {
  const bytes = readFileSync(resolve(dist, 'assets', name));
  console.log(`${name}: ${(bytes.length / 1024).toFixed(1)} KB / ${(gzipSync(bytes).length / 1024).toFixed(1)} KB`);
}

const server = await startStaticServer(dist, 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });

/** F1 to the Welcome title on screen, timed in the page from the key event to the frame after the title appears. */
const timeF1 = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const start = performance.now();
        const check = () => {
          const title = document.querySelector('#help-article h1');
          const overlay = document.getElementById('help-overlay');
          if (title && overlay && !overlay.hidden) requestAnimationFrame(() => done(performance.now() - start));
          else requestAnimationFrame(check);
        };
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'F1', bubbles: true, cancelable: true }));
        check();
      }),
  );

const first = [];
const later = [];
const keystrokes = [];
for (let run = 0; run < RUNS; run += 1) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForSelector('#editor h1');
  await page.waitForLoadState('networkidle');
  first.push(await timeF1(page));
  for (let again = 0; again < 3; again += 1) {
    await page.keyboard.press('Escape');
    later.push(await timeF1(page));
  }
  keystrokes.push(
    ...(await page.evaluate(() => {
      const input = document.getElementById('help-search');
      const times = [];
      for (const text of ['e', 'ex', 'exp', 'expo', 'expor', 'export', 'export ', 'export p', 'export pd', 'export pdf', 'local ai', 'clé', 'keyboard']) {
        input.value = text;
        const start = performance.now();
        input.dispatchEvent(new Event('input'));
        times.push(performance.now() - start);
      }
      return times;
    })),
  );
  await context.close();
}
console.log('== help panel (headless Chromium)');
console.log(`F1 to Welcome, first opening: median ${ms(median(first))}, max ${ms(Math.max(...first))} over ${first.length}`);
console.log(`F1 to Welcome, later openings: median ${ms(median(later))}, max ${ms(Math.max(...later))} over ${later.length}`);
console.log(`search per keystroke (input to rendered list): median ${ms(median(keystrokes))}, max ${ms(Math.max(...keystrokes))} over ${keystrokes.length}`);
await browser.close();
server.close();
