// Failures of package checks and library changes carry a short code that
// selects the text the extensions panel shows, and the values that text needs.

export const PACKAGE_CODES = Object.freeze([
  'choose',
  'json',
  'size',
  'expectedId',
  'package',
  'format',
  'manifest',
  'crypto',
  'hash',
  'signature',
  'unsigned',
  'permissions',
  'alreadyInstalled',
  'notInstalled',
  'newer',
  'rollback',
  'storage',
  'blocked',
  'schema',
  'saved',
  'startTimeout',
] as const);

export type PackageCode = (typeof PACKAGE_CODES)[number];

export type PackageValues = Record<string, string>;

export interface PackageError extends Error {
  code: PackageCode;
  values: PackageValues;
}

/** Adds the code and values to `error` and returns the same object. */
export function tagPackageError<E extends Error>(error: E, code: PackageCode, values: PackageValues = {}): E & PackageError {
  return Object.assign(error, { code, values });
}

/** A plain error with `message`, tagged. */
export function packageError(code: PackageCode, message: string, values: PackageValues = {}): PackageError {
  return tagPackageError(new Error(message), code, values);
}

/** The code `error` carries, or null for a failure without one. */
export function packageErrorCode(error: unknown): PackageCode | null {
  const code = error instanceof Error ? (error as Partial<PackageError>).code : undefined;
  return (PACKAGE_CODES as readonly unknown[]).includes(code) ? (code as PackageCode) : null;
}

/** `error` itself when it carries a code, else `error` tagged with `fallback`. */
export function withPackageCode(error: unknown, fallback: PackageCode): PackageError {
  const failure = error instanceof Error ? error : new Error(String(error));
  return packageErrorCode(failure) ? (failure as PackageError) : tagPackageError(failure, fallback);
}
