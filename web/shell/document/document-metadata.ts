type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/**
 * Moves a per-document value in local storage to the key of the document's
 * new name (its authorship ledger follows a rename). True when a value moved.
 */
export function migrateStoredDocumentValue(storage: KeyValueStorage | null | undefined, fromKey: string, toKey: string): boolean {
  if (!storage || !fromKey || !toKey || fromKey === toKey) return false;
  try {
    const value = storage.getItem(fromKey);
    if (value === null) return false;
    storage.setItem(toKey, value);
    storage.removeItem(fromKey);
    return true;
  } catch (error) {
    console.error(`Moving the stored "${fromKey}" to "${toKey}" failed:`, error);
    return false;
  }
}
