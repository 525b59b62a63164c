// The user's settings: one JSON object in local storage merged over fixed
// defaults. Storage failures are absorbed: the page keeps working from memory.

/** Reading settings; each panel owns the meaning of its keys. */
export interface TypographySettings {
  family: string;
  size: number;
  lineHeight: number;
  width: number;
}

/** The stored settings: the defaults plus whatever panels have written. */
export interface AppSettings {
  theme: string;
  customTheme: unknown;
  customThemes: unknown[];
  sidebarVisible: boolean;
  autosave: boolean;
  typography: Partial<TypographySettings>;
  lastFolder: string | null;
  /** The folder the user last saved a file to, where save dialogs start without an open document's folder. */
  lastSaveFolder?: string | null;
  recentFiles: string[];
  libraryRoots?: string[];
  locale?: string;
  deviceId?: string;
  exportProfiles?: unknown;
  assistantPreferences?: unknown;
  aiProvider?: unknown;
  pennaFold?: unknown;
  browserLastDocument?: string | null;
  browserLastPrivateDocument?: string | null;
  [key: string]: unknown;
}

export const SETTINGS_KEY = 'brindlemar-settings';
export const LEGACY_SETTINGS_KEY = 'quillmere-settings';

/** The only keys present when nothing is stored. */
export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  theme: 'light',
  customTheme: null,
  customThemes: [],
  sidebarVisible: true,
  autosave: false,
  typography: { family: 'sans', size: 16, lineHeight: 1.72, width: 47 },
  lastFolder: null,
  recentFiles: [],
});

type StringStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface SettingsStoreOptions {
  storage: StringStorage | null;
  key: string;
  legacyKey?: string;
  defaults: Readonly<AppSettings>;
}

export interface SettingsStore {
  /** A new top-level copy of the current settings. */
  read(): AppSettings;
  /** Merges `partial` over the current settings (top-level keys replace whole values) and stores all of it. */
  write(partial: Partial<AppSettings>): AppSettings;
}

/** The page's local storage, or null when the browser forbids reaching it. */
export function safeStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Reaching it throws where the browser forbids storage: the page works without.
    return null;
  }
}

/**
 * A settings store over `storage`. The first read migrates the legacy key
 * (left untouched) or stores the defaults. Once storage fails (unreadable,
 * no JSON, full) reads answer from memory for the page's life; writes keep
 * trying, so a later write replaces damaged text. A write that storage
 * refuses keeps the change in memory and throws, so the caller can say so.
 */
export function createSettingsStore({ storage, key, legacyKey, defaults }: SettingsStoreOptions): SettingsStore {
  let settings: AppSettings = structuredClone(defaults) as AppSettings;
  let failed = storage === null;

  function read(): AppSettings {
    if (failed || !storage) return { ...settings };
    try {
      const main = storage.getItem(key);
      const text = main || (legacyKey ? storage.getItem(legacyKey) : null) || '{}';
      const stored: unknown = JSON.parse(text);
      const merged = { ...structuredClone(defaults), ...(stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {}) } as AppSettings;
      if (!main) storage.setItem(key, JSON.stringify(merged));
      settings = merged;
    } catch (error) {
      console.error('Reading the stored settings failed; this page keeps them in memory:', error);
      failed = true;
    }
    return { ...settings };
  }

  function write(partial: Partial<AppSettings>): AppSettings {
    settings = { ...read(), ...partial } as AppSettings;
    try {
      storage?.setItem(key, JSON.stringify(settings));
    } catch (error) {
      failed = true;
      throw error;
    }
    return { ...settings };
  }

  return Object.freeze({ read, write });
}

/** Settings change that adds `folder` to the library roots (at most 8, oldest dropped first) and opens it. */
export function withLibraryRoot(settings: AppSettings, folder: string): Partial<AppSettings> {
  const roots = settings.libraryRoots ?? [];
  const next = roots.includes(folder) ? roots : [...roots, folder];
  return { libraryRoots: next.slice(-8), lastFolder: folder };
}

/** Settings change that puts `path` first among the recent files (no duplicates, at most 12). */
export function withRecentFile(settings: AppSettings, path: string): Partial<AppSettings> {
  const recent = (settings.recentFiles ?? []).filter((entry) => entry !== path);
  return { recentFiles: [path, ...recent].slice(0, 12) };
}

/** A new device id: a random UUID, or a time-and-random text where the browser offers none. */
export function createDeviceId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `device-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

/** The stored device id, created and written at once when missing. */
export function ensureDeviceId(store: SettingsStore): string {
  const current = store.read().deviceId;
  if (typeof current === 'string' && current) return current;
  const id = createDeviceId();
  store.write({ deviceId: id });
  return id;
}
