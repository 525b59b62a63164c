// Extension packages and the library of installed extensions: a package is
// verified (SHA-256 digest of its canonical manifest, or an Ed25519
// signature over the same bytes) before anything of it runs, and again each
// time the library is loaded.

/** Failures carry a code that selects the panel's text, and its values. */
export { PACKAGE_CODES, packageErrorCode, type PackageCode, type PackageError, type PackageValues } from './package-error';

/** Reading and checking a package. */
export { parsePackageText } from './package-text';
export { normalizePackage, PACKAGE_FORMAT, type NormalizedPackage } from './normalize-package';
export { canonicalJson } from './canonical-json';
export {
  verifyExtensionPackage,
  type PackageVerification,
  type VerificationMethod,
  type VerifiedPackage,
  type VerifyOptions,
} from './verify-package';
export { compareVersions } from './compare-versions';

/** The installed extensions, in IndexedDB. */
export { createIndexedDbExtensionStorage, type ExtensionStorage } from './indexeddb-storage';
export {
  ExtensionLibrary,
  type ActivateRuntime,
  type ExtensionLibraryOptions,
  type ExtensionOrigin,
  type LibraryWarning,
  type OriginChoice,
  type PublicExtensionEntry,
  type RememberedRegistration,
  type RestoreRuntime,
} from './extension-library';
