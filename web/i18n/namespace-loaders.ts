import { isInterfaceLocaleId } from './locales';
import type { NamespaceLoaders } from './runtime';
import type { Catalog } from './translator';

/**
 * Turns a lazy glob of a panel's `messages/<locale>.json` files into the
 * loaders `registerInterfaceNamespace` takes:
 *   registerInterfaceNamespace('writing', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })))
 */
export function namespaceLoaders(files: Record<string, () => Promise<unknown>>): NamespaceLoaders {
  const loaders: NamespaceLoaders = {};
  for (const [path, load] of Object.entries(files)) {
    const id = path.slice(path.lastIndexOf('/') + 1).replace(/\.json$/, '');
    if (isInterfaceLocaleId(id)) loaders[id] = load as () => Promise<Catalog>;
  }
  return loaders;
}
