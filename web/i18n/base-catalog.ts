// The base interface catalog: English built in, each translation one
// `ui-messages` chunk loaded on first need and kept.
import { mergeFamilies } from './merge-families';
import type { InterfaceLocaleId } from './locales';
import type { Catalog } from './translator';

/** The built-in English base catalog. */
export const ENGLISH_BASE_CATALOG: Catalog = mergeFamilies(
  import.meta.glob('./catalog/en/*.json', { eager: true, import: 'default' }),
);

const translations = import.meta.glob<Catalog>('./catalog/*/ui-messages.ts', { import: 'default' });

const loaded = new Map<InterfaceLocaleId, Promise<Catalog>>();

/** Loads the base catalog of `id`; a failed load is tried again at the next call. */
export function loadBaseCatalog(id: InterfaceLocaleId): Promise<Catalog> {
  if (id === 'en') return Promise.resolve(ENGLISH_BASE_CATALOG);
  let pending = loaded.get(id);
  if (!pending) {
    const loader = translations[`./catalog/${id}/ui-messages.ts`];
    pending = loader ? loader() : Promise.reject(new Error(`Incomplete interface catalog: ${id}`));
    // A failed load is forgotten so the next request tries again; its awaiter sees the failure.
    pending.catch(() => loaded.delete(id));
    loaded.set(id, pending);
  }
  return pending;
}
