// Every dependency points down. The backend's folders under src/ and the
// page's folders under web/ each stand in layers, listed bottom-up: a file
// may include or import its own folder and the folders of lower layers, never
// a folder of its own layer or of one above. docs/ARCHITECTURE.md shows the
// same order. `node scripts/check-layers.mjs` prints each breach and fails.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

/** @type {Record<'src' | 'web', string[][]>} */
export const layers = {
  src: [
    ['support'],
    ['config', 'extensions', 'workspace', 'export'],
    ['history', 'index', 'assistant'],
    ['links'],
    ['shell'],
    ['lib'],
  ],
  web: [['core'], ['i18n'], ['render'], ['editor', 'library', 'themes', 'extensions', 'help', 'trust', 'capture', 'knowledge', 'publishing', 'assistant', 'writing', 'collaboration', 'authorship'], ['shell']],
};

const sourceFile = { src: /\.(h|hpp|c|cc|cpp)$/, web: /\.(ts|mts|js|mjs)$/ };

/** The folders the text of one file names: "area/…" includes, or relative imports resolved from `path`. */
function namedFolders(/** @type {'src' | 'web'} */ side, /** @type {string} */ path, /** @type {string} */ text) {
  /** @type {{ spec: string, folder: string }[]} */
  const named = [];
  if (side === 'src') {
    for (const [, spec] of text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
      const target = spec.startsWith('.') ? normalize(join(dirname(path), spec)) : `src/${spec}`;
      const parts = target.split('/');
      if (parts[0] === 'src' && parts.length > 2) named.push({ spec, folder: parts[1] });
    }
  } else {
    const imports = /(?:\bfrom\s*|\bimport\s*\(?\s*|import\.meta\.glob(?:<[^>]*>)?\(\s*)['"](\.{1,2}\/[^'"]+)['"]/g;
    for (const [, spec] of text.matchAll(imports)) {
      const parts = normalize(join(dirname(path), spec)).split('/');
      if (parts[0] === 'web' && parts.length >= 2) named.push({ spec, folder: parts[1] });
    }
  }
  return named;
}

/**
 * The breaches among `files` (paths relative to the repository, "/"
 * separators), one message each naming the file, what it includes and why.
 * @param {{ path: string, text: string }[]} files
 */
export function findBreaches(files) {
  /** @type {string[]} */
  const breaches = [];
  for (const { path, text } of files) {
    const [side, own] = path.split('/');
    if ((side !== 'src' && side !== 'web') || !sourceFile[side].test(path)) continue;
    const order = layers[side];
    const rank = (/** @type {string} */ folder) => order.findIndex((layer) => layer.includes(folder));
    const ownRank = rank(own);
    if (ownRank < 0) {
      breaches.push(`${path}: ${side}/${own} is in no layer; add it to the order in scripts/check-layers.mjs and docs/ARCHITECTURE.md`);
      continue;
    }
    const verb = side === 'src' ? 'includes' : 'imports';
    for (const { spec, folder } of namedFolders(side, path, text)) {
      if (folder === own) continue;
      const theirs = rank(folder);
      if (theirs >= 0 && theirs < ownRank) continue;
      const where = theirs < 0 ? 'is in no layer' : theirs === ownRank ? `shares the layer of ${side}/${own}` : `is above ${side}/${own}`;
      breaches.push(`${path} ${verb} "${spec}": ${side}/${folder} ${where}`);
    }
  }
  return breaches;
}

/**
 * Every file below `folder`, relative to `root`.
 * @param {string} root
 * @param {string} folder
 * @returns {Generator<string>}
 */
function* walk(root, folder) {
  for (const entry of readdirSync(join(root, folder), { withFileTypes: true })) {
    const path = `${folder}/${entry.name}`;
    if (entry.isDirectory()) yield* walk(root, path);
    else yield path;
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = relative(process.cwd(), join(dirname(fileURLToPath(import.meta.url)), '..')) || '.';
  const files = ['src', 'web'].flatMap((side) =>
    [...walk(root, side)].map((path) => ({ path, text: readFileSync(join(root, path), 'utf8') })));
  const breaches = findBreaches(files);
  for (const breach of breaches) console.log(breach);
  if (breaches.length) {
    console.log(`${breaches.length} dependencies point up. The layers, bottom-up:`);
    for (const side of /** @type {const} */ (['src', 'web']))
      console.log(`  ${side}: ${layers[side].map((layer) => layer.join(', ')).join(' → ')}`);
  } else {
    console.log(`Every dependency of ${files.length} files points down.`);
  }
  process.exit(breaches.length ? 1 : 0);
}
