// Interface languages: the locale table, message lookup, element bindings
// and the registration of panel namespaces.
export {
  INTERFACE_LOCALES,
  INTERFACE_LOCALE_IDS,
  INTERFACE_LOCALE_COOKIE,
  normalizeInterfaceLocale,
  negotiateInterfaceLocale,
  localizePath,
  type InterfaceLocale,
  type InterfaceLocaleId,
} from './locales';
export { createTranslator, assertCompleteCatalog, type Catalog, type MessageValues, type Translator } from './translator';
export type { BindingValues } from './bindings';
export {
  SITE_BASE_URL,
  currentInterfaceLocale,
  setInterfaceLanguage,
  registerInterfaceNamespace,
  lookupMessage,
  bindText,
  bindAttribute,
  applyI18nAttributes,
  releaseI18nBindings,
  onLanguageChange,
  preloadInterfaceCatalogs,
  localizedSiteUrl,
  chooseStartLanguage,
  initInterfaceLanguage,
  type NamespaceLoaders,
  type InitInterfaceLanguageOptions,
} from './runtime';
export { namespaceLoaders } from './namespace-loaders';
export { shortcutLabel } from './shortcut-labels';
