// The page's one interface language: start-up choice, serial switches,
// namespaces of the panels, message lookup and the refresh of bound elements.
import { ENGLISH_BASE_CATALOG, loadBaseCatalog } from './base-catalog';
import { createBindingStore, type BindingValues } from './bindings';
import {
  INTERFACE_LOCALE_COOKIE,
  INTERFACE_LOCALE_IDS,
  interfaceLocale,
  isInterfaceLocaleId,
  localizePath,
  negotiateInterfaceLocale,
  normalizeInterfaceLocale,
  type InterfaceLocaleId,
} from './locales';
import { assertCompleteCatalog, createTranslator, type Catalog, type MessageValues, type Translator } from './translator';

/** Address of the program's website, the base of `localizedSiteUrl`. */
export const SITE_BASE_URL = 'https://brindlemar.app';

type CatalogLoader = () => Catalog | Promise<Catalog>;

/** A namespace's catalog loaders by locale id; `en` is required. */
export type NamespaceLoaders = Partial<Record<InterfaceLocaleId, CatalogLoader>>;

interface NamespaceEntry {
  readonly english: Catalog;
  readonly loaders: NamespaceLoaders;
  translate: Translator;
}

type Persist = (id: InterfaceLocaleId) => unknown;
type LanguageListener = (id: InterfaceLocaleId) => void;

let active: InterfaceLocaleId = 'en';
let baseTranslate = createTranslator('en', ENGLISH_BASE_CATALOG);
let persist: Persist = () => undefined;
let chain: Promise<unknown> = Promise.resolve();
const namespaces = new Map<string, NamespaceEntry>();
const listeners = new Set<LanguageListener>();
const bindings = createBindingStore(lookupMessage);

/** Runs `step` after every earlier registration and switch; an earlier failure does not stop it. */
function serial<T>(step: () => Promise<T>): Promise<T> {
  const run = chain.then(step, step);
  // The caller gets `run` and its failure; the chain only waits for it to settle.
  chain = run.catch(() => undefined);
  return run;
}

async function loadNamespaceCatalog(entry: Pick<NamespaceEntry, 'english' | 'loaders'>, id: InterfaceLocaleId, label: string): Promise<Catalog> {
  if (id === 'en') return entry.english;
  const loader = entry.loaders[id];
  const catalog = loader ? await loader() : undefined;
  assertCompleteCatalog(catalog, entry.english, label);
  return catalog;
}

function refresh(): void {
  if (typeof document !== 'undefined') {
    document.documentElement.lang = interfaceLocale(active).language;
    document.documentElement.dir = 'ltr';
    const menu = document.getElementById('app-language');
    if (menu && 'value' in menu) (menu as HTMLSelectElement).value = active;
  }
  bindings.renderAll();
  for (const listener of [...listeners]) listener(active);
}

/** The active locale id. */
export function currentInterfaceLocale(): InterfaceLocaleId {
  return active;
}

/**
 * Switches the whole page to `id`. The new catalogs (base and every
 * registered namespace) are loaded and checked and the choice persisted
 * before anything changes; any failure leaves the old language in force and
 * rejects. Switching to the active language only persists it.
 */
export function setInterfaceLanguage(id: string): Promise<void> {
  if (!isInterfaceLocaleId(id)) return Promise.reject(new Error('Unsupported interface language'));
  return serial(async () => {
    if (id === active) {
      await persist(id);
      return;
    }
    const base = await loadBaseCatalog(id);
    assertCompleteCatalog(base, ENGLISH_BASE_CATALOG, id);
    const nextBase = createTranslator(id, base);
    const entries = [...namespaces.entries()];
    const nextNamespaces = await Promise.all(
      entries.map(async ([, entry]) => createTranslator(id, await loadNamespaceCatalog(entry, id, id))),
    );
    await persist(id);
    active = id;
    baseTranslate = nextBase;
    entries.forEach(([, entry], index) => (entry.translate = nextNamespaces[index]));
    refresh();
  });
}

/**
 * Registers a panel's message namespace. Every English key must begin with
 * `name` + "." and must not be a base catalog key. Registering a name twice
 * does nothing. Wait for the promise before binding or looking up its keys.
 */
export function registerInterfaceNamespace(name: string, loaders: NamespaceLoaders): Promise<void> {
  return serial(async () => {
    if (namespaces.has(name)) return;
    const english = loaders.en ? await loaders.en() : undefined;
    const keys = english && typeof english === 'object' ? Object.keys(english) : undefined;
    if (!english || !keys?.every((key) => key.startsWith(`${name}.`) && !Object.hasOwn(ENGLISH_BASE_CATALOG, key))) {
      throw new Error(`Invalid interface namespace: ${name}`);
    }
    const catalog = await loadNamespaceCatalog({ english, loaders }, active, `${name}/${active}`);
    namespaces.set(name, { english, loaders, translate: createTranslator(active, catalog) });
  });
}

/**
 * The message `key` of the active language formatted with `values`. The
 * key's first segment picks a registered namespace, else the base catalog
 * answers; a key the responsible catalog lacks throws.
 */
export function lookupMessage(key: string, values?: MessageValues): string {
  const dot = key.indexOf('.');
  const namespace = dot > 0 ? namespaces.get(key.slice(0, dot)) : undefined;
  return (namespace ? namespace.translate : baseTranslate)(key, values);
}

/** Keeps the element's text in the active language; throws when the element is missing. */
export function bindText(element: Element | null | undefined, key: string, values?: BindingValues): void {
  bindings.bind(element, 'textContent', key, values);
}

/** Keeps one attribute of the element in the active language. */
export function bindAttribute(element: Element | null | undefined, attribute: string, key: string, values?: BindingValues): void {
  bindings.bind(element, attribute, key, values);
}

/** Binds every `data-i18n` / `data-i18n-<kind>` marked element under `root`, the root included. */
export function applyI18nAttributes(root: Element): void {
  bindings.applyAttributes(root);
}

/** Forgets the bindings of `root` and everything inside it, e.g. when a panel is discarded. */
export function releaseI18nBindings(root: Element): void {
  bindings.release(root);
}

/** Calls `listener` with the locale id after every language change; returns the unsubscribe function. */
export function onLanguageChange(listener: LanguageListener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** Loads the base catalogs of all six languages (so an offline cache holds them). */
export async function preloadInterfaceCatalogs(): Promise<void> {
  await Promise.all(INTERFACE_LOCALE_IDS.map(loadBaseCatalog));
}

/** The website address of `path` for the active language. */
export function localizedSiteUrl(path: string): string {
  return SITE_BASE_URL + localizePath(path, active);
}

export interface InitInterfaceLanguageOptions {
  storedLocale?: unknown;
  /** The browser's preferred languages. */
  languages?: readonly unknown[];
  /** The page's query string. */
  search?: string;
  /** The page's cookie text. */
  cookie?: string;
  /** True in the browser edition: only there do the `lang` parameter and the cookie count. */
  browser?: boolean;
  /** Stores the chosen locale; without it nothing is persisted. */
  persist?: Persist;
}

function cookieValue(cookie: string): string | undefined {
  const part = cookie.split(';').map((piece) => piece.trim()).find((piece) => piece.startsWith(`${INTERFACE_LOCALE_COOKIE}=`));
  return part?.slice(INTERFACE_LOCALE_COOKIE.length + 1);
}

/** The language a page starts in, from the stored choice, the edition's extra sources and the browser's languages. */
export function chooseStartLanguage(options: InitInterfaceLanguageOptions): InterfaceLocaleId {
  const { storedLocale, languages = [], search = '', cookie = '', browser = false } = options;
  if (!browser) return negotiateInterfaceLocale(storedLocale, languages);
  const fromUrl = normalizeInterfaceLocale(new URLSearchParams(search).get('lang'));
  return fromUrl ?? negotiateInterfaceLocale(normalizeInterfaceLocale(cookieValue(cookie)) ?? storedLocale, languages);
}

/** Picks and activates the start language; the persist callback is called with it even when unchanged. */
export async function initInterfaceLanguage(options: InitInterfaceLanguageOptions = {}): Promise<void> {
  if (options.persist) persist = options.persist;
  await setInterfaceLanguage(chooseStartLanguage(options));
  refresh();
}
