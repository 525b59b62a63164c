// Document view timings in headless Chromium, run by hand:
//   node bench/editor-bench.mjs
// Builds the test page of e2e/browser/editor-fixture, then measures the light
// reader's first paint, the time until the whole document is in the reader,
// and the time to an active editor after the first
// keystroke for 100 KB and 1 MB documents, and the median keystroke latency
// (keydown to the frame after it) in the visual and the source editor on a
// 100 KB document. Prints one line per figure.
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startStaticServer } from '../scripts/static-server.mjs';

const root = resolve(import.meta.dirname, '..');
const RUNS = 5;
const KEYS = 60;

/** A deterministic document of about `bytes` bytes: headings, prose, lists, code and tables. */
function documentOf(bytes) {
  const words = ['brindle', 'marsh', 'ledger', 'quiet', 'harbour', 'signal', 'copper', 'meadow', 'lantern', 'orbit'];
  const parts = ['---\ntitle: Benchmark\ntags: [bench]\n---\n'];
  let size = parts[0].length;
  for (let section = 0; size < bytes; section += 1) {
    const prose = Array.from({ length: 90 }, (_, index) => words[(section * 7 + index * 3) % words.length]).join(' ');
    const block = [
      `## Section ${section}\n`,
      `${prose} with *emphasis*, **strong** text, \`code\` and a [link](https://example.org/${section}).\n`,
      `- item one of ${section}\n- item two\n- [ ] a task\n`,
      '```js\nconst value = ' + section + ';\nconsole.log(value);\n```\n',
      `| a | b | c |\n| --- | --- | --- |\n| ${section} | two | three |\n`,
    ].join('\n');
    parts.push(block);
    size += block.length + 1;
  }
  return parts.join('\n');
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function freshPage(browser, origin) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(`${origin}/editor.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return page;
}

/**
 * Milliseconds from asking the reader to load until the frame after its first
 * content went in (first paint), and until the frame after the whole document
 * is in and `load` resolved (complete).
 */
async function readerPaint(page, text) {
  return page.evaluate(async (value) => {
    const editor = document.getElementById('editor');
    const start = performance.now();
    const firstPaint = new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (!editor.querySelector('.brin-reader')?.firstChild) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      });
      observer.observe(editor, { childList: true, subtree: true });
    });
    window.editorFixture.shell.text = value;
    const loaded = window.editorFixture.controller.load(value);
    const paint = await firstPaint;
    await loaded;
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return { paint, complete: performance.now() - start };
  }, text);
}

/** Milliseconds from the first keystroke in the reader until the editor is active and holds it. */
async function timeToEditor(page, text) {
  await readerPaint(page, text);
  await page.click('#editor .brin-reader p');
  const start = Date.now();
  await page.keyboard.press('Q');
  await page.waitForFunction(() => {
    const editor = document.querySelector('#editor .ProseMirror[contenteditable="true"]');
    return editor !== null && window.editorFixture.controller.getMarkdown().includes('Q');
  }, undefined, { polling: 'raf', timeout: 60_000 });
  return Date.now() - start;
}

/** Median milliseconds from each keydown to the frame after the editor handled it. */
async function keystrokeLatency(page, selector) {
  await page.evaluate(() => {
    window.keyLatencies = [];
    document.addEventListener('keydown', (event) => {
      const stamp = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.keyLatencies.push(performance.now() - stamp), 0));
    }, true);
  });
  await page.click(selector);
  for (let index = 0; index < KEYS; index += 1) {
    await page.keyboard.press(index % 12 === 11 ? 'Space' : 'a');
    await page.waitForTimeout(25);
  }
  await page.waitForTimeout(300);
  return median(await page.evaluate(() => window.keyLatencies));
}

await build({ configFile: resolve(root, 'e2e/browser/editor-fixture/vite.config.ts'), logLevel: 'error' });
const server = await startStaticServer(resolve(root, 'build/e2e-editor'), 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });

try {
  for (const [label, bytes] of [['100 KB', 100_000], ['1 MB', 1_000_000]]) {
    const text = documentOf(bytes);
    const paints = [];
    const completions = [];
    const activations = [];
    for (let run = 0; run < RUNS; run += 1) {
      const page = await freshPage(browser, origin);
      const { paint, complete } = await readerPaint(page, text);
      paints.push(paint);
      completions.push(complete);
      await page.close();
      const editorPage = await freshPage(browser, origin);
      activations.push(await timeToEditor(editorPage, text));
      await editorPage.close();
    }
    console.log(`reader first paint, ${label}: median ${median(paints).toFixed(1)} ms`);
    console.log(`reader complete, ${label}: median ${median(completions).toFixed(1)} ms`);
    console.log(`first keystroke to active editor, ${label}: median ${median(activations).toFixed(1)} ms`);
  }

  const text = documentOf(100_000);
  const visual = await freshPage(browser, origin);
  await timeToEditor(visual, text);
  console.log(`keystroke latency, visual editor, 100 KB: median ${(await keystrokeLatency(visual, '#editor .ProseMirror p')).toFixed(1)} ms`);
  await visual.close();

  const source = await freshPage(browser, origin);
  await timeToEditor(source, text);
  await source.evaluate(() => window.editorFixture.controller.setSourceMode(true));
  console.log(`keystroke latency, source editor, 100 KB: median ${(await keystrokeLatency(source, '#source-editor .cm-content')).toFixed(1)} ms`);
  await source.close();
} finally {
  await browser.close();
  server.close();
}
