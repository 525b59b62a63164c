// Transform guard and writing review timings in headless Chromium, run by hand:
//   node bench/assistant-bench.mjs
// Bundles the two analyses, loads them into a blank page and times, in the
// page, inspecting a 2 MiB rewrite, capturing lines of 100,000 "[" and of
// 100,000 "`" (which must not be scanned again from every position) and
// analysing 1 MiB of prose. Medians of five runs.
import { resolve } from 'node:path';
import { measureInBundledPage } from './bundled-page.mjs';

const RUNS = 5;

const bench = { entry: resolve(import.meta.dirname, 'assistant-bench-entry.ts'), name: 'AssistantBench' };
const figures = await measureInBundledPage(bench, (page) =>
  page.evaluate((runs) => {
    const { inspectMarkdownTransform, captureProtectedMarkdown, analyzeWriting } = window.AssistantBench;
    const median = (work) => {
      const times = [];
      for (let run = 0; run < runs; run += 1) {
        const start = performance.now();
        work();
        times.push(performance.now() - start);
      }
      return Math.round(times.sort((a, b) => a - b)[Math.floor(runs / 2)]);
    };
    const block = (n) =>
      `## Section ${n}\n\nThe harbour [report](notes/r${n}.md "Report") was carefully written by @doe and [see @roe, p. ${n}].\nIt uses \`code ${n}\` and ![chart](c${n}.png) with a footnote.[^${n}]\n\n\`\`\`js\nconst value = ${n};\n\`\`\`\n\n[^${n}]: Source ${n}.\n\n`;
    let before = '---\ntitle: Bench\n---\n';
    for (let n = 0; before.length < 2 * 1024 * 1024; n += 1) before += block(n);
    const after = before.replaceAll('carefully written', 'written with care');
    let prose = '';
    for (let n = 0; prose.length < 1024 * 1024; n += 1) prose += `In order to win, the team was really quickly trained in ${n} sessions. The report repeats the report nearby. `;
    return {
      inspect2MiB: median(() => inspectMarkdownTransform(before, after)),
      brackets100k: median(() => captureProtectedMarkdown('['.repeat(100_000))),
      backticks100k: median(() => captureProtectedMarkdown('`'.repeat(100_000))),
      analyze1MiB: median(() => analyzeWriting(prose)),
    };
  }, RUNS),
);
for (const [name, ms] of Object.entries(figures)) console.log(`${name.padEnd(16)} ${String(ms).padStart(6)} ms`);
