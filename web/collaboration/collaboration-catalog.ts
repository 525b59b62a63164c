// The `collaboration` message namespace of the collaboration panel.

import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerCollaborationCatalog(): Promise<void> {
  return registerInterfaceNamespace('collaboration', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
