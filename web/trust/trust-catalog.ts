// The `trust` message namespace of the source-safety panel.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerTrustCatalog(): Promise<void> {
  return registerInterfaceNamespace('trust', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
