// The `publishing` message namespace: the publishing panel and the host's
// publishing file choosers and bundle saver.
import { namespaceLoaders, registerInterfaceNamespace } from '../i18n';

/** Registers the namespace; resolves once its texts can be looked up in the active language. */
export function loadPublishingMessages(): Promise<void> {
  return registerInterfaceNamespace('publishing', namespaceLoaders(import.meta.glob('./messages/*.json', { import: 'default' })));
}
