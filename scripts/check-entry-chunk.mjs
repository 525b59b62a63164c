// The first paint needs only the page's entry chunk and the light reader. The
// web build records the chunks loaded for it: the entry and every chunk it
// imports statically, then the reader's chunk (loaded on demand by the entry)
// and its static imports (`entryReport`, a plugin of vite.config.ts, writes
// web-entry.json beside the output folder, build/web-entry.json for `make
// build`); this check fails when they carry an editor, the diagram library,
// the code highlighter or the math typesetter, which load on demand, or weigh
// more than the budget. `node scripts/check-entry-chunk.mjs` prints the
// figures and each breach.
import { readFileSync, writeFileSync } from 'node:fs';
import { relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

/** The most script, uncompressed, that the chunks of the first paint may hold. */
export const ENTRY_BUDGET_BYTES = 600_000;

/** Libraries that must reach the page through a dynamic import only. */
export const ON_DEMAND = [
  { name: 'the visual editor', pattern: /\/node_modules\/(@milkdown|prosemirror-[a-z-]+)\// },
  { name: 'the source editor', pattern: /\/node_modules\/(@codemirror|codemirror)\// },
  { name: 'the diagram library', pattern: /\/node_modules\/mermaid\// },
  { name: 'the code highlighter', pattern: /\/node_modules\/highlight\.js\// },
  { name: 'the math typesetter', pattern: /\/node_modules\/(katex|katex-export)\// },
];

/** The module that shows the document first; its chunk loads right after the entry's. */
export const READER_MODULE = 'web/editor/reader/light-reader.ts';

const root = resolve(fileURLToPath(import.meta.url), '../..');
export const REPORT_FILE = resolve(root, 'build/web-entry.json');

/**
 * @typedef {{ file: string, bytes: number, modules: string[] }} ReportChunk
 * @typedef {{ entry: string, chunks: ReportChunk[] }} EntryReport
 */

/**
 * The chunks of the first paint in a bundle: the entry and the chunk holding
 * `READER_MODULE`, each with every chunk it imports statically (transitively),
 * with their sizes and modules (paths relative to the project).
 * @param {Record<string, any>} bundle
 * @returns {EntryReport | null}
 */
export function firstPaintReport(bundle) {
  const entry = Object.values(bundle).find((output) => output.type === 'chunk' && output.isEntry);
  if (!entry) return null;
  const moduleIds = (/** @type {any} */ chunk) => chunk.moduleIds.map((/** @type {string} */ id) => relative(root, id.replace(/^\0/, '')));
  const reader = Object.values(bundle).find((output) => output.type === 'chunk' && moduleIds(output).includes(READER_MODULE));
  /** @type {ReportChunk[]} */
  const chunks = [];
  const seen = new Set();
  for (const pending = [entry.fileName, ...(reader ? [reader.fileName] : [])]; pending.length > 0; ) {
    const name = /** @type {string} */ (pending.shift());
    const chunk = bundle[name];
    if (seen.has(name) || chunk?.type !== 'chunk') continue;
    seen.add(name);
    chunks.push({ file: name, bytes: Buffer.byteLength(chunk.code), modules: moduleIds(chunk) });
    pending.push(...chunk.imports);
  }
  return { entry: entry.fileName, chunks };
}

/** A build plugin that writes `firstPaintReport` of the bundle to web-entry.json. */
export function entryReport() {
  let file = REPORT_FILE;
  return {
    name: 'brindlemar-entry-report',
    /** @param {{ build: { outDir: string } }} config */
    configResolved(config) {
      file = resolve(config.build.outDir, '..', 'web-entry.json');
    },
    /** @param {unknown} _options @param {Record<string, any>} bundle */
    generateBundle(_options, bundle) {
      const report = firstPaintReport(bundle);
      if (report) writeFileSync(file, JSON.stringify(report, null, 1));
    },
  };
}

/**
 * What is wrong with the entry's chunks, one line each; empty when nothing is.
 * @param {EntryReport} report
 */
export function entryBreaches(report) {
  const breaches = [];
  for (const chunk of report.chunks) {
    for (const { name, pattern } of ON_DEMAND) {
      const module = chunk.modules.find((id) => pattern.test(`/${id}`));
      if (module) breaches.push(`${chunk.file} is loaded for the first paint and holds ${name} (${module})`);
    }
  }
  const bytes = report.chunks.reduce((sum, chunk) => sum + chunk.bytes, 0);
  if (bytes > ENTRY_BUDGET_BYTES) breaches.push(`the chunks of the first paint hold ${bytes} bytes of script, more than ${ENTRY_BUDGET_BYTES}`);
  return breaches;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  /** @type {EntryReport} */
  const report = JSON.parse(readFileSync(REPORT_FILE, 'utf8'));
  const bytes = report.chunks.reduce((sum, chunk) => sum + chunk.bytes, 0);
  console.log(`first paint from ${report.entry}: ${report.chunks.length} chunk(s), ${bytes} bytes (budget ${ENTRY_BUDGET_BYTES})`);
  const breaches = entryBreaches(report);
  for (const breach of breaches) console.log(breach);
  process.exit(breaches.length > 0 ? 1 : 0);
}
