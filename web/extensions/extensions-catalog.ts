// The `extensions` message namespace of the extensions panel. English loads
// with the panel; each other language loads when it is chosen.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerExtensionsCatalog(): Promise<void> {
  return registerInterfaceNamespace('extensions', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
