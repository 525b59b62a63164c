// The `help` message namespace: each language is one chunk of its own
// ("help-messages"), loaded when help first opens or the language changes.

import { namespaceLoaders, registerInterfaceNamespace, type NamespaceLoaders } from '../i18n';

const files = import.meta.glob('./messages/*/help-messages.ts', { import: 'default' });

/** `./messages/<locale>/help-messages.ts` → the loader of `<locale>`. */
function loaders(): NamespaceLoaders {
  return namespaceLoaders(Object.fromEntries(Object.entries(files).map(([path, load]) => [`${path.split('/')[2]}.json`, load])));
}

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerHelpCatalog(): Promise<void> {
  return registerInterfaceNamespace('help', loaders());
}
