// The `writing` message namespace of the writing review.
import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up. */
export function registerWritingCatalog(): Promise<void> {
  return registerInterfaceNamespace('writing', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
