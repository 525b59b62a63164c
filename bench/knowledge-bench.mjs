// The browser edition's knowledge index, run by hand:
//   node bench/knowledge-bench.mjs [--sizes=1000,10000]
// Builds the Library's test page of e2e/browser/fixtures and measures in
// headless Chromium, on generated notes (front matter with tags and a
// status, headings, wiki and Markdown links, inline tags) of each size:
// `buildBrowserKnowledgeIndex`, then the Notes view's first query (no
// filters, limit 300) and a tag query on that index. Medians of five runs,
// each printed on one line.
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startStaticServer } from '../scripts/static-server.mjs';

const root = resolve(import.meta.dirname, '..');
const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const SIZES = option('sizes', '1000,10000').split(',').map(Number);
const RUNS = 5;

await build({ configFile: resolve(root, 'e2e/browser/knowledge.vite.config.ts'), logLevel: 'warn' });
const server = await startStaticServer(resolve(root, 'build/e2e-knowledge'), 0);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/knowledge.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  for (const size of SIZES) {
    const figures = await page.evaluate(
      async ({ size, runs }) => {
        const knowledge = await window.knowledgeFixture.loadBrowserKnowledge();
        const root = 'web:/Bench';
        const files = Array.from({ length: size }, (_, n) => {
          const folder = `topic-${n % 40}`;
          const content = [
            '---',
            `title: Note ${n}`,
            `tags: [tag-${n % 17}, bench]`,
            `status: ${n % 3 ? 'draft' : 'done'}`,
            '---',
            `# Note ${n}`,
            '',
            `Links to [[Note ${(n * 7 + 1) % size}]] and [the next](../topic-${(n + 1) % 40}/note-${(n + 1) % size}.md). #tag-${n % 23}`,
            '',
            '## Details',
            '',
            'Plain prose about the harbour, the ledger and the quiet meadow. '.repeat(12),
            `- a point about ${n}\n- another one with [[Note ${(n * 13) % size}|a label]]`,
          ].join('\n');
          return { root, path: `${root}/${folder}/note-${n}.md`, relativePath: `${folder}/note-${n}.md`, name: `note-${n}.md`, content, modifiedMs: 0 };
        });
        const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
        const builds = [];
        const firstRows = [];
        const tagQueries = [];
        let index;
        for (let run = 0; run < runs; run += 1) {
          let start = performance.now();
          index = knowledge.buildBrowserKnowledgeIndex(files, [root]);
          builds.push(performance.now() - start);
          start = performance.now();
          knowledge.queryBrowserKnowledgeIndex(index, { tags: [], properties: [], matchAll: true }, 300);
          firstRows.push(performance.now() - start);
          start = performance.now();
          knowledge.queryBrowserKnowledgeIndex(index, { tags: ['tag-7'], properties: [], matchAll: true }, 300);
          tagQueries.push(performance.now() - start);
        }
        const bytes = files.reduce((sum, file) => sum + file.content.length, 0);
        return { documents: index.documents.length, megabytes: bytes / 1048576, build: median(builds), firstRows: median(firstRows), tagQuery: median(tagQueries) };
      },
      { size, runs: RUNS },
    );
    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(
      `[chromium] ${figures.documents} notes (${figures.megabytes.toFixed(1)} MB): build ${ms(figures.build)}, ` +
        `Notes view query ${ms(figures.firstRows)}, tag query ${ms(figures.tagQuery)}, open to first rows ${ms(figures.build + figures.firstRows)}`,
    );
  }
} finally {
  await browser.close();
  await new Promise((done) => server.close(done));
}
