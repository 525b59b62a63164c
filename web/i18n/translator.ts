// Formatting of catalog messages in the ICU message format.
import { IntlMessageFormat } from 'intl-messageformat';
import { interfaceLocale } from './locales';

/** A flat table from message key to ICU message text. */
export type Catalog = Readonly<Record<string, string>>;

/** Values of a message's arguments. */
export type MessageValues = Record<string, unknown>;

export type Translator = (key: string, values?: MessageValues) => string;

const own = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key);

/**
 * A translator over `catalog` for the locale `id`. Each key's formatter is
 * made on first use and kept; a key the catalog lacks throws
 * "Missing <id> message: <key>".
 */
export function createTranslator(id: string, catalog: Catalog): Translator {
  const { language } = interfaceLocale(id);
  const formatters = new Map<string, IntlMessageFormat>();
  return (key, values) => {
    if (!own(catalog, key)) throw new Error(`Missing ${id} message: ${key}`);
    let formatter = formatters.get(key);
    if (!formatter) {
      formatter = new IntlMessageFormat(catalog[key], language);
      formatters.set(key, formatter);
    }
    const result = formatter.format(values as Record<string, never> | undefined) as unknown;
    return Array.isArray(result) ? result.join('') : String(result);
  };
}

/** Throws "Incomplete interface catalog: <label>" unless `catalog` has exactly the English key set. */
export function assertCompleteCatalog(catalog: unknown, english: Catalog, label: string): asserts catalog is Catalog {
  const keys = Object.keys(english);
  const complete =
    typeof catalog === 'object' && catalog !== null &&
    Object.keys(catalog).length === keys.length &&
    keys.every((key) => own(catalog, key));
  if (!complete) throw new Error(`Incomplete interface catalog: ${label}`);
}
