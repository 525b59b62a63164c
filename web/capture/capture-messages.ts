// The `capture` message namespace of the capture inbox. English loads with
// the dialog; each other language loads when it is chosen.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerCaptureCatalog(): Promise<void> {
  return registerInterfaceNamespace('capture', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
