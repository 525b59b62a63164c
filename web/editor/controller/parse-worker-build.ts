// Build step of the editor's parse worker: packages that have a form for pages
// only (chosen by the "browser" condition, reaching for `document`) are taken
// in their form for workers.
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';

const PAGE_ONLY_PACKAGES: ReadonlySet<string> = new Set(['decode-named-character-reference']);

/** For the `worker.plugins` of a build holding the editor. */
export function workerPackageForms(): Plugin {
  const require = createRequire(import.meta.url);
  return {
    name: 'brindlemar-worker-package-forms',
    enforce: 'pre',
    resolveId: (source) => (PAGE_ONLY_PACKAGES.has(source) ? require.resolve(source) : null),
  };
}
