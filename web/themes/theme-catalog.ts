// The `themes` message namespace of the theme studio: each language is a
// chunk of its own ("theme-messages"), loaded on the studio's first opening.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';
import { registerAppearanceCatalog } from './appearance-catalog';

const files = import.meta.glob('./studio-messages/*/theme-messages.ts', { import: 'default' });

/** Registers the `appearance` and `themes` namespaces; resolves once both can be looked up. */
export function registerThemeCatalog(): Promise<void> {
  const loaders = namespaceLoaders(Object.fromEntries(Object.entries(files).map(([path, load]) => [`${path.split('/')[2]}.json`, load])));
  return Promise.all([registerAppearanceCatalog(), registerInterfaceNamespace('themes', loaders)]).then(() => undefined);
}
