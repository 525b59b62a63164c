// The six interface languages, how a language tag maps onto them and how
// site paths carry a language prefix.

export interface InterfaceLocale {
  readonly id: InterfaceLocaleId;
  /** The language's own name, as the language menu shows it. */
  readonly name: string;
  readonly label: string;
  /** Tag used for formatting and for the page's `lang` attribute. */
  readonly language: string;
  readonly openGraph: string;
  /** Path prefix of the language on the website; empty for English. */
  readonly prefix: string;
  readonly loadError: string;
}

export type InterfaceLocaleId = 'en' | 'fr' | 'es' | 'pt-BR' | 'de' | 'zh-TW';

function locale(entry: InterfaceLocale): InterfaceLocale {
  return Object.freeze(entry);
}

/** The interface languages in the order of the language menu. */
export const INTERFACE_LOCALES: readonly InterfaceLocale[] = Object.freeze([
  locale({ id: 'en', name: 'English', label: 'Language', language: 'en-CA', openGraph: 'en_CA', prefix: '',
    loadError: 'The interface could not be loaded. Reload this page.' }),
  locale({ id: 'fr', name: 'Français', label: 'Langue', language: 'fr-CA', openGraph: 'fr_CA', prefix: 'fr',
    loadError: 'Impossible de charger l’interface. Rechargez cette page.' }),
  locale({ id: 'es', name: 'Español', label: 'Idioma', language: 'es', openGraph: 'es_ES', prefix: 'es',
    loadError: 'No se pudo cargar la interfaz. Recarga esta página.' }),
  locale({ id: 'pt-BR', name: 'Português do Brasil', label: 'Idioma', language: 'pt-BR', openGraph: 'pt_BR', prefix: 'pt-br',
    loadError: 'Não foi possível carregar a interface. Recarregue esta página.' }),
  locale({ id: 'de', name: 'Deutsch', label: 'Sprache', language: 'de-DE', openGraph: 'de_DE', prefix: 'de',
    loadError: 'Die Oberfläche konnte nicht geladen werden. Laden Sie diese Seite neu.' }),
  locale({ id: 'zh-TW', name: '繁體中文', label: '語言', language: 'zh-TW', openGraph: 'zh_TW', prefix: 'zh-tw',
    loadError: '無法載入介面。請重新載入此頁面。' }),
]);

export const INTERFACE_LOCALE_IDS: readonly InterfaceLocaleId[] = Object.freeze(INTERFACE_LOCALES.map((entry) => entry.id));

/** Name of the browser edition's language cookie. */
export const INTERFACE_LOCALE_COOKIE = 'BRINDLEMAR_LOCALE';

export function isInterfaceLocaleId(value: unknown): value is InterfaceLocaleId {
  return typeof value === 'string' && (INTERFACE_LOCALE_IDS as readonly string[]).includes(value);
}

/** The table row of `id`; throws "Unsupported locale: " + id for any other value. */
export function interfaceLocale(id: string): InterfaceLocale {
  const found = INTERFACE_LOCALES.find((entry) => entry.id === id);
  if (!found) throw new Error(`Unsupported locale: ${id}`);
  return found;
}

const TRADITIONAL_CHINESE = new Set(['zh-tw', 'zh-hk', 'zh-mo', 'zh-hant', 'zh-hant-tw', 'zh-hant-hk', 'zh-hant-mo']);

function isLanguage(tag: string, language: string): boolean {
  return tag === language || tag.startsWith(`${language}-`);
}

/**
 * Maps any language tag onto an interface locale: every English, French,
 * Spanish, German or Portuguese tag onto its language (Portuguese is always
 * pt-BR), the Traditional Chinese tags onto zh-TW; anything else, Simplified
 * Chinese included, gives undefined.
 */
export function normalizeInterfaceLocale(value: unknown): InterfaceLocaleId | undefined {
  if (typeof value !== 'string') return undefined;
  const tag = value.trim().replaceAll('_', '-').toLowerCase();
  for (const language of ['en', 'fr', 'es', 'de'] as const) {
    if (isLanguage(tag, language)) return language;
  }
  if (isLanguage(tag, 'pt')) return 'pt-BR';
  if (TRADITIONAL_CHINESE.has(tag)) return 'zh-TW';
  return undefined;
}

/** The stored choice when it names a locale, else the first browser language that does, else English. */
export function negotiateInterfaceLocale(stored: unknown, languages: readonly unknown[] = []): InterfaceLocaleId {
  return normalizeInterfaceLocale(stored) ?? languages.map(normalizeInterfaceLocale).find((id) => id !== undefined) ?? 'en';
}

/**
 * Rewrites an absolute site path for the language `id`: the path's own
 * language prefix (if any) is replaced by the target's ("/download/" becomes
 * "/fr/download/"; "/fr/download/" becomes "/pt-br/download/" for pt-BR).
 */
export function localizePath(path: unknown, id: string): string {
  const target = interfaceLocale(id);
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//')) {
    throw new Error('Expected an absolute local path');
  }
  const first = path.split('/')[1];
  const own = INTERFACE_LOCALES.find((entry) => entry.prefix !== '' && entry.prefix === first);
  let rest = path;
  if (own) rest = path.slice(own.prefix.length + 1) || '/';
  return target.prefix ? `/${target.prefix}${rest}` : rest;
}
