// The `authorship` message namespace of the authorship panel.
import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerAuthorshipCatalog(): Promise<void> {
  return registerInterfaceNamespace('authorship', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
