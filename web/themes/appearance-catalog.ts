// The `appearance` message namespace, shared by the typography dialog and
// the theme studio.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerAppearanceCatalog(): Promise<void> {
  return registerInterfaceNamespace('appearance', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
