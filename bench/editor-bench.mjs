// Document view timings, run by hand:
//   node bench/editor-bench.mjs [--typing-seconds=60] [--engines=chromium,webkitgtk] [--sizes=100KB,1MB] [--web-dist=build/web-dist]
// Builds the test page of e2e/browser/editor-fixture and measures, in headless
// Chromium and in WebKitGTK (the desktop edition's engine, driven through
// WebKitWebDriver and its MiniBrowser under Xvfb), on 100 KB and 1 MB
// documents: the light reader's first paint and completion, the time from the
// first keystroke and from the press before it to an active editor (editable
// and showing the key; at once, and once the editor has prepared the document
// while the page was idle), from the first keystroke to the editor's Markdown
// holding it, the longest task while it prepares, keystroke latency (keydown to the frame after it) in the visual and
// source editors (in the source editor also at the end of the text) (beside
// that of a small editable alone, the frame wait every editor pays, and that of
// a plain editable copy of the visual editor's page, what the engine alone
// costs per key), and the longest task
// while typing with pauses in the visual editor. Every figure is measured in
// the page; each is printed on one line with the engine in brackets. In
// Chromium it also loads the browser edition from build/web-dist (run `make
// build` first), over loopback and throttled to 10 Mbit/s with 40 ms round
// trips: the time to the painted opening document and the script it took.
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startStaticServer } from '../scripts/static-server.mjs';
import { chromiumEngine, webkitEngine } from './browser-engines.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const RUNS = 3;
const KEYS = 60;
const TYPING_SECONDS = Number(option('typing-seconds', '60'));
const ENGINES = option('engines', 'chromium,webkitgtk').split(',');
const SIZES = option('sizes', '100KB,1MB').split(',');
const VIEWPORT = { width: 1200, height: 900 };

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

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const percentile = (values, share) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * share))];
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

async function freshPage(engine, origin) {
  const page = await engine.open(`${origin}/editor.html`);
  await waitInPage(page, () => document.body.dataset.ready === 'true');
  return page;
}

/** Waits until `condition` holds in the page, checking at every frame. */
function waitInPage(page, condition, timeout = 120_000) {
  return page.evaluate(
    ({ test, limit }) =>
      new Promise((done, fail) => {
        const check = new Function(`return (${test})()`);
        const end = performance.now() + limit;
        const poll = () => {
          if (check()) return done(true);
          if (performance.now() > end) return fail(new Error('timed out'));
          requestAnimationFrame(poll);
        };
        // Frames may not come in a page that is not shown; a timer keeps checking.
        setTimeout(poll, 0);
      }),
    { test: condition.toString(), limit: timeout },
  );
}

/**
 * Milliseconds from asking the reader to load until the frame after its first
 * content went in (first paint), and until the frame after the whole document
 * is in and `load` resolved (complete).
 */
function readerPaint(page, text) {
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

/** The centre of the first element matching `selector`, scrolled into view. */
const centreOf = (page, selector) =>
  page.evaluate((css) => {
    const element = document.querySelector(css);
    element.scrollIntoView({ block: 'nearest' });
    const box = element.getBoundingClientRect();
    // A block taller than the window (the source view) is pressed where it shows.
    return { x: box.left + Math.min(40, box.width / 2), y: Math.max(box.top, 0) + Math.min(10, box.height / 2) };
  }, selector);

/**
 * The longest task from the reader's last piece until the editor has
 * prepared the document, which is how long a reader scrolling meanwhile
 * could be kept waiting: a message-channel heartbeat records the longest
 * gap between two of its beats.
 */
const longestTaskWhilePreparing = (page) =>
  page.evaluate(async () => {
    const channel = new MessageChannel();
    let last = performance.now();
    let longest = 0;
    let beating = true;
    channel.port1.onmessage = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (beating) setTimeout(() => channel.port2.postMessage(0), 0);
    };
    channel.port2.postMessage(0);
    await window.editorFixture.controller.whenPrepared();
    beating = false;
    return Math.max(longest, performance.now() - last);
  });

/**
 * Milliseconds from the first keystroke in the reader until the editor is
 * active and shows it (measured in the page): at once after the document
 * shows, or once the editor has prepared it while the page was idle (the
 * longest task meanwhile goes to `preparingTasks`). The key reaches the page
 * only once the work its press started lets it in, so the time from the
 * press goes to `presses`; the time from the key until the editor's Markdown
 * holds it goes to `writes`.
 */
async function timeToEditor(page, text, prepared = false, preparingTasks = [], presses = [], writes = []) {
  await readerPaint(page, text);
  if (prepared) preparingTasks.push(await longestTaskWhilePreparing(page));
  await page.evaluate(() => {
    window.benchKeyAt = null;
    window.benchActiveAt = null;
    window.benchWrittenAt = null;
    window.benchPressAt = null;
    document.addEventListener('keydown', (event) => (window.benchKeyAt ??= event.timeStamp), { capture: true, once: true });
    document.addEventListener('pointerdown', (event) => (window.benchPressAt ??= event.timeStamp), { capture: true, once: true });
    // Active: the editor is editable and shows the key. Then, in a later
    // frame, the key is in the text the editor writes back.
    const written = () => {
      if (window.editorFixture.controller.getMarkdown().includes('Q')) window.benchWrittenAt = performance.now();
      else requestAnimationFrame(written);
    };
    const poll = () => {
      const editor = document.querySelector('#editor .ProseMirror[contenteditable="true"]');
      if (window.benchKeyAt !== null && editor?.textContent.includes('Q')) {
        window.benchActiveAt = performance.now();
        requestAnimationFrame(written);
      } else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  });
  const { x, y } = await centreOf(page, '#editor .brin-reader p');
  await page.clickAt(x, y);
  await page.press('Q');
  await waitInPage(page, () => window.benchWrittenAt !== null);
  const { key, press, write } = await page.evaluate(() => ({
    key: window.benchActiveAt - window.benchKeyAt,
    press: window.benchActiveAt - window.benchPressAt,
    write: window.benchWrittenAt - window.benchKeyAt,
  }));
  presses.push(press);
  writes.push(write);
  return key;
}

/** Starts recording, in the page, the time from each keydown to the frame after it. */
const recordKeyLatencies = (page) =>
  page.evaluate(() => {
    window.keyLatencies = [];
    document.addEventListener(
      'keydown',
      (event) => {
        const stamp = event.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.keyLatencies.push(performance.now() - stamp), 0));
      },
      true,
    );
  });

/** Median and 95th percentile of keydown-to-frame latencies over KEYS keys typed into `selector`. */
async function keystrokeLatency(page, selector) {
  await recordKeyLatencies(page);
  const { x, y } = await centreOf(page, selector);
  await page.clickAt(x, y);
  for (let index = 0; index < KEYS; index += 1) {
    await page.press(index % 12 === 11 ? 'Space' : 'a');
    await pause(25);
  }
  await pause(500);
  const latencies = await page.evaluate(() => window.keyLatencies);
  return { median: median(latencies), p95: percentile(latencies, 0.95) };
}

/**
 * The longest task while typing in bursts with pauses for `seconds`: a
 * message-channel heartbeat in the page records the longest gap between two
 * of its beats, which is how long the page could not answer.
 */
async function longestTaskWhileTyping(page, selector, seconds) {
  await page.evaluate(() => {
    const channel = new MessageChannel();
    let last = performance.now();
    window.benchLongest = 0;
    window.benchBeating = true;
    channel.port1.onmessage = () => {
      const now = performance.now();
      window.benchLongest = Math.max(window.benchLongest, now - last);
      last = now;
      if (window.benchBeating) setTimeout(() => channel.port2.postMessage(0), 0);
    };
    channel.port2.postMessage(0);
  });
  const { x, y } = await centreOf(page, selector);
  await page.clickAt(x, y);
  const end = Date.now() + seconds * 1000;
  for (let burst = 0; Date.now() < end; burst += 1) {
    for (let index = 0; index < 8; index += 1) {
      await page.press(index === 7 ? 'Space' : 'e');
      await pause(60);
    }
    // A pause long enough for the editor's deferred work to run.
    await pause(burst % 3 === 2 ? 1200 : 400);
  }
  return page.evaluate(() => {
    window.benchBeating = false;
    return window.benchLongest;
  });
}

/**
 * The browser edition's first load in a fresh headless Chromium, over
 * loopback or over Chromium's throttled network: milliseconds from the start
 * of navigation to the frame in which the reader shows the opening document,
 * and the scripts fetched by then (count and uncompressed bytes).
 */
async function firstLoad(origin, network) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
  try {
    const page = await browser.newPage({ viewport: VIEWPORT });
    if (network) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', { offline: false, ...network });
    }
    await page.goto(`${origin}/`, { waitUntil: 'commit' });
    const painted = await (
      await page.waitForFunction(() => (document.querySelector('#editor .brin-reader')?.textContent ? performance.now() : 0), null, { polling: 'raf', timeout: 120_000 })
    ).jsonValue();
    return await page.evaluate((until) => {
      const scripts = performance
        .getEntriesByType('resource')
        .filter((entry) => new URL(entry.name).pathname.endsWith('.js') && entry.responseEnd <= until);
      return { painted: until, scripts: scripts.length, bytes: scripts.reduce((sum, entry) => sum + entry.decodedBodySize, 0) };
    }, painted);
  } finally {
    await browser.close();
  }
}

/**
 * The browser edition's first load in a fresh page of `engine` (WebKitGTK has
 * no network throttling here): milliseconds from the start of navigation to
 * the frame in which the reader shows the opening document, checked at every
 * frame once the page has loaded, and the scripts fetched by then.
 */
async function firstLoadIn(engine, origin) {
  const page = await engine.open(`${origin}/`);
  try {
    return await page.evaluate(
      () =>
        new Promise((done) => {
          const poll = () => {
            if (!document.querySelector('#editor .brin-reader')?.textContent) return requestAnimationFrame(poll);
            const painted = performance.now();
            const scripts = performance
              .getEntriesByType('resource')
              .filter((entry) => new URL(entry.name).pathname.endsWith('.js') && entry.responseEnd <= painted);
            done({ painted, scripts: scripts.length, bytes: scripts.reduce((sum, entry) => sum + entry.decodedBodySize, 0) });
          };
          poll();
        }),
    );
  } finally {
    await page.close();
  }
}

await build({ configFile: resolve(root, 'e2e/browser/editor-fixture/vite.config.ts'), logLevel: 'error' });
const server = await startStaticServer(resolve(root, 'build/e2e-editor'), 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const print = (engine, figure, label, value) => console.log(`${figure}, ${label} [${engine.name}]: ${value}`);
const ms = (value) => `${value.toFixed(1)} ms`;
const latencyFigure = ({ median: middle, p95 }) => `median ${ms(middle)}, 95th percentile ${ms(p95)}`;

/** Runs `work` on a fresh test page, closed afterwards whatever happens. */
async function withPage(engine, work) {
  const page = await freshPage(engine, origin);
  try {
    return await work(page);
  } finally {
    await page.close().catch(() => undefined);
  }
}

/**
 * Measures one figure: prints what `work` returns (null: it printed its own),
 * or, when a step fails, the failure in the figure's place, and the run goes
 * on with the next figure.
 */
async function measure(engine, figure, label, work) {
  try {
    const value = await work();
    if (value !== null) print(engine, figure, label, value);
  } catch (error) {
    print(engine, figure, label, `failed: ${String(error?.message ?? error).split('\n')[0]}`);
  }
}

// The browser edition as built by `make build`: its first load, over loopback
// and, in Chromium, at 10 Mbit/s with 40 ms round trips.
const app = await startStaticServer(resolve(root, option('web-dist', 'build/web-dist')), 0);
const appOrigin = `http://127.0.0.1:${app.address().port}`;
const printFirstLoad = (engine, label, loads) => {
  const typical = loads.find((load) => load.painted === median(loads.map((each) => each.painted)));
  console.log(`first load to painted document, ${label} [${engine}]: median ${ms(typical.painted)}, ${typical.scripts} scripts, ${(typical.bytes / 1000).toFixed(0)} KB of script`);
};
if (ENGINES.includes('chromium')) {
  const networks = [
    ['loopback', null],
    ['10 Mbit/s, 40 ms', { latency: 40, downloadThroughput: 10_000_000 / 8, uploadThroughput: 10_000_000 / 8 }],
  ];
  for (const [label, network] of networks) {
    const loads = [];
    for (let run = 0; run < RUNS; run += 1) loads.push(await firstLoad(appOrigin, network));
    printFirstLoad('chromium', label, loads);
  }
}

try {
  for (const name of ENGINES) {
    const engine = name === 'webkitgtk' ? await webkitEngine(VIEWPORT) : await chromiumEngine(VIEWPORT);
    try {
      if (name === 'webkitgtk') {
        const loads = [];
        for (let run = 0; run < RUNS; run += 1) loads.push(await firstLoadIn(engine, appOrigin));
        printFirstLoad(engine.name, 'loopback', loads);
      }
      // Every keystroke latency includes the wait for the next frame: a small
      // editable alone on the same page shows what that wait costs by itself.
      await measure(engine, 'keystroke latency, a small editable alone (baseline)', 'any size', async () => {
        const alone = await withPage(engine, async (baseline) => {
          await baseline.evaluate(() => {
            const editable = Object.assign(document.createElement('div'), { id: 'bench-baseline', contentEditable: 'true', textContent: 'A small editable.' });
            editable.style.cssText = 'position: fixed; top: 10px; left: 10px; width: 300px; background: white;';
            document.body.append(editable);
          });
          return keystrokeLatency(baseline, '#bench-baseline');
        });
        return latencyFigure(alone);
      });
      for (const [label, bytes] of [['100 KB', 100_000], ['1 MB', 1_000_000]].filter(([label]) => SIZES.includes(label.replace(' ', '')))) {
        const text = documentOf(bytes);
        const paints = [];
        const completions = [];
        const activations = [];
        const preparedActivations = [];
        const preparingTasks = [];
        const presses = [];
        const preparedPresses = [];
        const writes = [];
        await measure(engine, 'reader and editor start', label, async () => {
          for (let run = 0; run < RUNS; run += 1) {
            const { paint, complete } = await withPage(engine, (page) => readerPaint(page, text));
            paints.push(paint);
            completions.push(complete);
            activations.push(await withPage(engine, (page) => timeToEditor(page, text, false, [], presses, writes)));
            preparedActivations.push(await withPage(engine, (page) => timeToEditor(page, text, true, preparingTasks, preparedPresses)));
          }
          return null;
        });
        for (const [figure, values] of [
          ['reader first paint', paints],
          ['reader complete', completions],
          ['first keystroke to active editor, at once after the document shows', activations],
          ['first keystroke to active editor, once the editor prepared the document', preparedActivations],
          ["first keystroke to the editor's Markdown holding it, at once after the document shows", writes],
          ['first press to active editor, at once after the document shows', presses],
          ['first press to active editor, once the editor prepared the document', preparedPresses],
          ['longest task while the editor prepares the document', preparingTasks],
        ]) {
          if (values.length) print(engine, figure, label, `median ${ms(median(values))}`);
        }

        const visualParagraph = '#editor .ProseMirror[contenteditable="true"] > p';
        await measure(engine, 'keystroke latency, visual editor', label, () =>
          withPage(engine, async (visual) => {
            await timeToEditor(visual, text);
            print(engine, 'keystroke latency, visual editor', label, latencyFigure(await keystrokeLatency(visual, visualParagraph)));
            if (bytes === 100_000) {
              await measure(engine, `longest task during ${TYPING_SECONDS} s of typing with pauses, visual editor`, label, async () =>
                ms(await longestTaskWhileTyping(visual, visualParagraph, TYPING_SECONDS)),
              );
            }
            return null;
          }),
        );

        // The same document with no editor script behind it: a copy of the
        // editor's page, editable, shows what the engine alone costs per key.
        await measure(engine, "keystroke latency, a plain editable copy of the visual editor's page (no editor script)", label, () =>
          withPage(engine, async (plain) => {
            await timeToEditor(plain, text);
            await plain.evaluate(() => {
              const editor = document.querySelector('#editor .ProseMirror');
              editor.replaceWith(editor.cloneNode(true));
            });
            return latencyFigure(await keystrokeLatency(plain, '#editor [contenteditable="true"] > p'));
          }),
        );

        await measure(engine, 'keystroke latency, source editor', label, () =>
          withPage(engine, async (source) => {
            await timeToEditor(source, text);
            await source.evaluate(() => window.editorFixture.controller.setSourceMode(true));
            return latencyFigure(await keystrokeLatency(source, '#source-editor .cm-content'));
          }),
        );

        // At the end of the text the syntax tree has to reach from the start to the caret.
        await measure(engine, 'keystroke latency, source editor, at the end of the text', label, () =>
          withPage(engine, async (sourceEnd) => {
            await timeToEditor(sourceEnd, text);
            await sourceEnd.evaluate((length) => window.editorFixture.controller.revealSourceRange(length), text.length);
            return latencyFigure(await keystrokeLatency(sourceEnd, '#source-editor .cm-line:last-child'));
          }),
        );
      }
    } finally {
      await engine.close();
    }
  }
} finally {
  server.close();
  app.close();
}
