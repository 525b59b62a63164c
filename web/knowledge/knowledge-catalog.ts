// The `knowledge` message namespace of the knowledge tools.
import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerKnowledgeCatalog(): Promise<void> {
  return registerInterfaceNamespace('knowledge', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
