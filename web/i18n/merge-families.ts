import type { Catalog } from './translator';

/** Merges the family files of one language (as loaded by a glob) into one catalog. */
export function mergeFamilies(families: Record<string, Catalog>): Catalog {
  return Object.freeze(Object.assign({}, ...Object.values(families)) as Record<string, string>);
}
