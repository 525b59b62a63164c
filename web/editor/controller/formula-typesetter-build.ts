// Build step of the editor: the editor library's own import of the formula
// typesetter is given the module that loads it on first use
// (formula-typesetter.ts), which typesets with the copy the reader loads.
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const TYPESETTER_ON_DEMAND = fileURLToPath(new URL('./formula-typesetter.ts', import.meta.url));

/** For the `plugins` of a build holding the editor. */
export function formulaTypesetterOnDemand(): Plugin {
  return {
    name: 'brindlemar-formula-typesetter-on-demand',
    enforce: 'pre',
    resolveId: (source, importer) => (source === 'katex' && importer?.includes('/node_modules/@milkdown/crepe/') ? TYPESETTER_ON_DEMAND : null),
  };
}
