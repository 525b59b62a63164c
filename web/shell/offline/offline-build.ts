// Build step of the browser edition's offline worker: bundles sw.ts into the
// top-level classic script "sw.js" and writes "sw-version.js" with the cache
// revision, the files a new worker version must cache before it may take over,
// and every file of the build, which the worker caches once the page asks.
import { createHash } from 'node:crypto';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import { join, relative, resolve, sep } from 'node:path';
import { build, type Plugin, type Rollup } from 'vite';

const WORKER_SCRIPT = 'sw.js';
const VERSION_SCRIPT = 'sw-version.js';

/** The chunks the offline list takes by name, with how many of each the bundle must hold. */
const REQUIRED_CHUNKS: readonly [name: string, count: number][] = [
  ['index', 1],
  ['interface-language', 1],
  ['intl-messageformat', 1],
  ['bindings', 1],
  ['help-messages', 6],
  ['help-panel', 1],
];

/** The style sheets the offline list takes with their chunk's script. */
const WITH_STYLES = new Set(['index', 'help-panel']);

/** Manual chunk groups that keep the offline list's shared modules in chunks of their own. */
export const offlineChunkGroups = [
  { name: 'interface-language', test: /\/web\/i18n\/[^/]+\.ts$/ },
  { name: 'intl-messageformat', test: /[\\/]node_modules[\\/](intl-messageformat|@formatjs)[\\/]/, priority: 1 },
  { name: 'bindings', test: /\/web\/shell\/ipc\/[^/]+\.ts$/ },
];

/** The offline list: file names of the required chunks and their style sheets; throws when one is missing. */
export function offlineAssets(bundle: Rollup.OutputBundle): string[] {
  const chunks = Object.values(bundle).filter((item): item is Rollup.OutputChunk => item.type === 'chunk');
  const files: string[] = [];
  for (const [name, count] of REQUIRED_CHUNKS) {
    const found = chunks.filter((chunk) => chunk.name === name);
    if (found.length !== count) throw new Error(`Offline list: expected ${count} "${name}" chunk(s), found ${found.length}`);
    for (const chunk of found) {
      files.push(chunk.fileName);
      if (!WITH_STYLES.has(name)) continue;
      const styles = [...(chunk.viteMetadata?.importedCss ?? [])];
      if (styles.length === 0) throw new Error(`Offline list: the "${name}" chunk has no style sheet`);
      files.push(...styles);
    }
  }
  return files.map((file) => `./${file}`);
}

async function filesUnder(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
}

/** The built files below `folder`, relative to it with "/" separators, sorted, without those named in `skip`. */
async function builtFiles(folder: string, skip: readonly string[]): Promise<string[]> {
  const files = (await filesUnder(folder)).map((file) => relative(folder, file).split(sep).join('/'));
  return files.filter((file) => !skip.includes(file)).sort();
}

/** Every file of the build as the worker names it ("./assets/…"), the worker's own two scripts left out. */
export async function allAssets(folder: string): Promise<string[]> {
  return (await builtFiles(folder, [WORKER_SCRIPT, VERSION_SCRIPT])).map((file) => `./${file}`);
}

/** A short revision of the built files' contents: the same files give the same revision. */
export async function buildRevision(folder: string, skip: string): Promise<string> {
  const hash = createHash('sha256');
  for (const file of await builtFiles(folder, [skip])) {
    hash.update(`${file}\0`);
    hash.update(await readFile(join(folder, file)));
  }
  return hash.digest('hex').slice(0, 10);
}

export function offlineWorkerPlugin(): Plugin {
  let assets: string[] = [];
  let outDir = '';
  return {
    name: 'brindlemar-offline-worker',
    apply: 'build',
    generateBundle(options, bundle) {
      assets = offlineAssets(bundle);
      outDir = options.dir ?? '';
    },
    async closeBundle() {
      if (!outDir) return;
      await build({
        configFile: false,
        publicDir: false,
        logLevel: 'warn',
        build: {
          outDir,
          emptyOutDir: false,
          target: 'es2022',
          lib: { entry: resolve(import.meta.dirname, 'sw.ts'), formats: ['iife'], name: 'brindlemarOfflineWorker', fileName: () => WORKER_SCRIPT },
        },
      });
      const revision = await buildRevision(outDir, VERSION_SCRIPT);
      const text = [
        `self.BRINDLEMAR_CACHE_REVISION = ${JSON.stringify(revision)};`,
        `self.BRINDLEMAR_OFFLINE_ASSETS = ${JSON.stringify(assets, null, 2)};`,
        `self.BRINDLEMAR_ALL_ASSETS = ${JSON.stringify(await allAssets(outDir), null, 2)};`,
        '',
      ].join('\n');
      await writeFile(join(outDir, VERSION_SCRIPT), text);
    },
  };
}
