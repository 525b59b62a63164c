import { createTaskQueue, type TaskQueue } from '../../core';
import { isRegistrationKind, REGISTRATION_CAPABILITIES, type Capability, type RegistrationKind } from '../host/capabilities';
import type { PluginManifest } from '../host/manifest';
import { validateRegistration, type RegistrationDescriptor } from '../host/registration';
import { optionalText, requireObject } from '../host/text-limits';
import { equalBytes } from './base64';
import { compareVersions } from './compare-versions';
import type { ExtensionStorage } from './indexeddb-storage';
import type { NormalizedPackage } from './normalize-package';
import { packageError, tagPackageError, withPackageCode, type PackageCode, type PackageValues } from './package-error';
import { signingKeyBytes, verifyExtensionPackage, type VerificationMethod, type VerifiedPackage } from './verify-package';

export interface ExtensionOrigin {
  readonly kind: 'local-file' | 'developer';
  readonly label: string;
  readonly verification: VerificationMethod;
  readonly fingerprint: string;
  readonly publisher?: string;
  readonly keyId?: string;
}

/** A registration an extension declared when it last started, kept so its action can be listed before it runs again. */
export interface RememberedRegistration extends RegistrationDescriptor {
  readonly kind: RegistrationKind;
}

const REMEMBERED_LIMIT = 64;

/** An installed extension as `list` and `get` give it: a copy the caller may keep. */
export interface PublicExtensionEntry {
  id: string;
  manifest: PluginManifest;
  grants: Capability[];
  registrations: RememberedRegistration[];
  enabled: boolean;
  origin: ExtensionOrigin;
  installedAt: string;
  updatedAt: string;
}

/** A problem met while loading the saved library; the entry it names was left out. */
export interface LibraryWarning {
  id: string;
  code: Extract<PackageCode, 'schema' | 'saved'>;
  values?: PackageValues;
  message: string;
}

/** Undoes what an `activate` step changed in the running extensions. */
export type RestoreRuntime = () => void | Promise<void>;

/**
 * Changes the running extension to match a library change (the new entry and
 * the old one, null where there is none) and returns how to undo that.
 */
export type ActivateRuntime = (next: PublicExtensionEntry | null, previous: PublicExtensionEntry | null) => RestoreRuntime | Promise<RestoreRuntime>;

export interface OriginChoice {
  kind?: 'local-file' | 'developer';
  label?: string;
}

interface LibraryEntry {
  package: NormalizedPackage;
  packageDigest: string;
  verification: VerificationMethod;
  grants: Capability[];
  registrations: RememberedRegistration[];
  enabled: boolean;
  origin: ExtensionOrigin;
  installedAt: string;
  updatedAt: string;
}

type Entries = Map<string, LibraryEntry>;

export interface ExtensionLibraryOptions {
  storage: ExtensionStorage;
  crypto?: Pick<Crypto, 'subtle'>;
  now?: () => Date | number;
}

const REQUESTED_ONLY = 'An extension can only receive permissions that it requests';

function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

function publicEntry(entry: LibraryEntry | null | undefined): PublicExtensionEntry | null {
  if (!entry) return null;
  const { manifest } = entry.package;
  return copy({
    id: manifest.id,
    manifest,
    grants: entry.grants,
    registrations: entry.registrations,
    enabled: entry.enabled,
    origin: entry.origin,
    installedAt: entry.installedAt,
    updatedAt: entry.updatedAt,
  });
}

function originOf(choice: OriginChoice | undefined, verified: VerifiedPackage): ExtensionOrigin {
  const { method, fingerprint, publisher, keyId } = verified.verification;
  return {
    kind: choice?.kind === 'developer' ? 'developer' : 'local-file',
    label: optionalText(choice?.label, 240),
    verification: method,
    fingerprint,
    ...(publisher ? { publisher } : {}),
    ...(keyId ? { keyId } : {}),
  };
}

/** The registrations in `value` that pass the host's checks, each of a kind `grants` allows; the rest are dropped. */
function rememberedRegistrations(value: unknown, grants: readonly Capability[]): RememberedRegistration[] {
  if (!Array.isArray(value)) return [];
  const kept: RememberedRegistration[] = [];
  for (const item of value.slice(0, REMEMBERED_LIMIT)) {
    const kind = (item as { kind?: unknown } | null)?.kind;
    if (!isRegistrationKind(kind) || !grants.includes(REGISTRATION_CAPABILITIES[kind])) continue;
    try {
      kept.push({ ...validateRegistration(kind, item), kind });
    } catch {
      // A registration that no longer passes is forgotten; the extension declares it again when it starts.
    }
  }
  return kept;
}

function requestedGrants(grants: Iterable<unknown>, manifest: PluginManifest): Capability[] {
  const unique = [...new Set(grants)];
  if (!unique.every((grant) => manifest.capabilities.includes(grant as Capability))) throw packageError('permissions', REQUESTED_ONLY);
  return unique as Capability[];
}

/**
 * The installed extensions with their grants, state and origin, kept in
 * durable storage and verified again whenever the library is opened. Changes
 * run one at a time; each changes the running extension first, then saves,
 * and only then takes effect here, so a failure leaves everything as it was.
 */
export class ExtensionLibrary {
  private readonly storage: ExtensionStorage;
  private readonly crypto: Pick<Crypto, 'subtle'>;
  private readonly now: () => Date | number;
  private readonly queue: TaskQueue<() => Promise<unknown>, unknown> = createTaskQueue((task: () => Promise<unknown>) => task());
  private entries: Entries = new Map();
  private warnings: LibraryWarning[] = [];
  private isOpen = false;
  private loading: Promise<PublicExtensionEntry[]> | null = null;

  constructor({ storage, crypto = globalThis.crypto, now = () => new Date() }: ExtensionLibraryOptions) {
    if (typeof storage?.load !== 'function' || typeof storage.save !== 'function') throw new TypeError('ExtensionLibrary requires durable storage');
    this.storage = storage;
    this.crypto = crypto;
    this.now = now;
  }

  /** Loads the saved library once; later calls answer the list at once, or join the load under way. */
  open(): Promise<PublicExtensionEntry[]> {
    if (this.isOpen) return Promise.resolve(this.list());
    this.loading ??= this.load()
      .then(({ entries, warnings }) => {
        this.entries = entries;
        this.warnings = warnings;
        this.isOpen = true;
        return this.list();
      })
      .finally(() => {
        this.loading = null;
      });
    return this.loading;
  }

  list(): PublicExtensionEntry[] {
    return [...this.entries.values()].map((entry) => publicEntry(entry)!);
  }

  get(id: string): PublicExtensionEntry | null {
    return publicEntry(this.entries.get(id));
  }

  getWarnings(): LibraryWarning[] {
    return copy(this.warnings);
  }

  /**
   * How an update's signer relates to the installed copy: whether that copy
   * is signed, and whether the update is signed by the same Ed25519 key (the
   * raw key bytes compared, so SPKI and raw encodings of one key match).
   */
  async compareSigners(verified: VerifiedPackage): Promise<{ installedSigned: boolean; sameKey: boolean }> {
    await this.open();
    const installed = this.entries.get(verified.manifest.id);
    if (!installed || installed.verification !== 'signature') return { installedSigned: false, sameKey: false };
    const installedKey = signingKeyBytes(installed.package);
    const updateKey = verified.verification.method === 'signature' ? signingKeyBytes(verified.package) : null;
    return { installedSigned: true, sameKey: !!installedKey && !!updateKey && equalBytes(installedKey, updateKey) };
  }

  installVerified(
    verified: VerifiedPackage,
    { grants = [], enabled = true, origin, activate }: { grants?: Iterable<string>; enabled?: boolean; origin?: OriginChoice; activate?: ActivateRuntime } = {},
  ): Promise<PublicExtensionEntry | null> {
    return this.change(async () => {
      const { id } = verified.manifest;
      if (this.entries.has(id)) throw packageError('alreadyInstalled', 'This extension is already installed. Choose a newer package to update it.');
      const time = this.timestamp();
      const entry: LibraryEntry = {
        package: copy(verified.package),
        packageDigest: verified.packageDigest,
        verification: verified.verification.method,
        grants: requestedGrants(grants, verified.manifest),
        registrations: [],
        enabled: enabled === true,
        origin: originOf(origin, verified),
        installedAt: time,
        updatedAt: time,
      };
      return this.commit(new Map(this.entries).set(id, entry), entry, null, activate);
    });
  }

  /**
   * Replaces an installed extension with a newer version. Without `grants`,
   * it keeps the installed grants that the new manifest still requests; none
   * when the installed copy was signed and the update is not signed by the
   * same key.
   */
  updateVerified(
    verified: VerifiedPackage,
    { grants, origin, activate }: { grants?: Iterable<string>; origin?: OriginChoice; activate?: ActivateRuntime } = {},
  ): Promise<PublicExtensionEntry | null> {
    return this.change(async () => {
      const { id, version } = verified.manifest;
      const installed = this.entries.get(id);
      if (!installed) throw packageError('notInstalled', 'Install this extension before updating it.');
      const installedVersion = installed.package.manifest.version;
      if (compareVersions(version, installedVersion) <= 0) {
        throw packageError('newer', `Choose a version newer than ${installedVersion}.`, { version: installedVersion });
      }
      let kept: Capability[];
      if (grants !== undefined) kept = requestedGrants(grants, verified.manifest);
      else {
        const { installedSigned, sameKey } = await this.compareSigners(verified);
        kept = installedSigned && !sameKey ? [] : installed.grants.filter((grant) => verified.manifest.capabilities.includes(grant));
      }
      const entry: LibraryEntry = {
        package: copy(verified.package),
        packageDigest: verified.packageDigest,
        verification: verified.verification.method,
        grants: kept,
        registrations: [],
        enabled: installed.enabled,
        origin: originOf(origin ?? installed.origin, verified),
        installedAt: installed.installedAt,
        updatedAt: this.timestamp(),
      };
      return this.commit(new Map(this.entries).set(id, entry), entry, installed, activate);
    });
  }

  setGrant(id: string, capability: Capability, allowed: boolean, { activate }: { activate?: ActivateRuntime } = {}): Promise<PublicExtensionEntry | null> {
    return this.change(async () => {
      const installed = this.installed(id);
      if (!installed.package.manifest.capabilities.includes(capability)) throw packageError('permissions', REQUESTED_ONLY);
      const held = installed.grants.includes(capability);
      const grants = !allowed ? installed.grants.filter((grant) => grant !== capability) : held ? installed.grants : [...installed.grants, capability];
      const entry = { ...installed, grants, registrations: rememberedRegistrations(installed.registrations, grants), updatedAt: this.timestamp() };
      return this.commit(new Map(this.entries).set(id, entry), entry, installed, activate);
    });
  }

  setEnabled(id: string, enabled: boolean, { activate }: { activate?: ActivateRuntime } = {}): Promise<PublicExtensionEntry | null> {
    return this.change(async () => {
      const installed = this.installed(id);
      const entry = { ...installed, enabled: enabled === true, updatedAt: this.timestamp() };
      return this.commit(new Map(this.entries).set(id, entry), entry, installed, activate);
    });
  }

  /**
   * Keeps the registrations an extension declared when it started, those its
   * grants allow, so its actions are listed before it runs again. Nothing is
   * saved when they did not change or the extension is no longer installed.
   */
  rememberRegistrations(id: string, registrations: readonly RememberedRegistration[]): Promise<void> {
    return this.change(async () => {
      const installed = this.entries.get(id);
      if (!installed) return;
      const remembered = rememberedRegistrations(copy(registrations), installed.grants);
      if (JSON.stringify(remembered) === JSON.stringify(installed.registrations)) return;
      const entry = { ...installed, registrations: remembered };
      await this.commit(new Map(this.entries).set(id, entry), entry, installed, undefined);
    });
  }

  /** Removes an extension, its runtime stopped first; false when it was not installed. */
  remove(id: string, { activate }: { activate?: ActivateRuntime } = {}): Promise<boolean> {
    return this.change(async () => {
      const installed = this.entries.get(id);
      if (!installed) return false;
      const entries = new Map(this.entries);
      entries.delete(id);
      await this.commit(entries, null, installed, activate);
      return true;
    });
  }

  private change<T>(task: () => Promise<T>): Promise<T> {
    return this.queue.enqueue(async () => {
      await this.open();
      return task();
    }) as Promise<T>;
  }

  private installed(id: string): LibraryEntry {
    const entry = this.entries.get(id);
    if (!entry) throw packageError('notInstalled', 'Unknown extension');
    return entry;
  }

  private timestamp(): string {
    return new Date(this.now()).toISOString();
  }

  private async commit(entries: Entries, next: LibraryEntry | null, previous: LibraryEntry | null, activate: ActivateRuntime | undefined): Promise<PublicExtensionEntry | null> {
    let restore: RestoreRuntime | undefined;
    try {
      if (activate) restore = await activate(publicEntry(next), publicEntry(previous));
      try {
        await this.storage.save({ schema: 1, extensions: [...entries.values()] });
      } catch (error) {
        throw withPackageCode(error, 'storage');
      }
    } catch (error) {
      if (restore) {
        try {
          await restore();
        } catch (restoreError) {
          const both = new AggregateError([error, restoreError], 'The extension change failed and its runtime could not be fully restored');
          throw tagPackageError(both, 'rollback');
        }
      }
      throw error;
    }
    this.entries = entries;
    return publicEntry(next);
  }

  private async load(): Promise<{ entries: Entries; warnings: LibraryWarning[] }> {
    let record: unknown;
    try {
      record = await this.storage.load();
    } catch (error) {
      throw withPackageCode(error, 'storage');
    }
    const entries: Entries = new Map();
    const warnings: LibraryWarning[] = [];
    if (record === null || record === undefined) return { entries, warnings };
    const { schema, extensions } = record as { schema?: unknown; extensions?: unknown };
    if (schema !== 1 || !Array.isArray(extensions)) {
      warnings.push({ id: '', code: 'schema', message: 'The saved extension library has an unsupported format.' });
      return { entries, warnings };
    }
    for (const stored of extensions) {
      try {
        const entry = await this.reverify(stored, entries);
        entries.set(entry.package.manifest.id, entry);
      } catch (error) {
        const id = storedId(stored);
        const reason = error instanceof Error ? error.message : String(error);
        warnings.push({ id, code: 'saved', values: { id: id || '—' }, message: `An installed extension was not loaded: ${reason}` });
      }
    }
    return { entries, warnings };
  }

  /** A saved entry rebuilt from its package verified again; it must match what was saved. */
  private async reverify(stored: unknown, loaded: Entries): Promise<LibraryEntry> {
    requireObject(stored, 'Saved extension');
    const verified = await verifyExtensionPackage(stored.package, { allowUnsigned: stored.verification === 'developer', crypto: this.crypto });
    if (verified.packageDigest !== stored.packageDigest) throw new Error('Saved extension contents do not match the installed copy');
    const grants = Array.isArray(stored.grants) ? [...new Set(stored.grants)] : null;
    if (!grants || !grants.every((grant) => verified.manifest.capabilities.includes(grant as Capability))) throw new Error('Saved extension permissions are invalid');
    if (loaded.has(verified.manifest.id)) throw new Error('Duplicate saved extension id');
    const time = this.timestamp();
    const savedOrigin = (stored.origin ?? {}) as OriginChoice;
    return {
      package: copy(verified.package),
      packageDigest: verified.packageDigest,
      verification: verified.verification.method,
      grants: grants as Capability[],
      registrations: rememberedRegistrations(stored.registrations, grants as Capability[]),
      enabled: stored.enabled === true,
      origin: originOf(savedOrigin, verified),
      installedAt: typeof stored.installedAt === 'string' ? stored.installedAt : time,
      updatedAt: typeof stored.updatedAt === 'string' ? stored.updatedAt : time,
    };
  }
}

function storedId(stored: unknown): string {
  const id = (stored as { package?: { manifest?: { id?: unknown } } } | null)?.package?.manifest?.id;
  return typeof id === 'string' ? id : '';
}
