// The `assistant` message namespace of the assistant panel.
import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerAssistantCatalog(): Promise<void> {
  return registerInterfaceNamespace('assistant', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
