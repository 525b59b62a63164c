import { validateManifest, type PluginManifest } from '../host/manifest';
import { requireObject } from '../host/text-limits';
import { packageError, tagPackageError } from './package-error';

/** The format id every package names, or may leave out in its bare form. */
export const PACKAGE_FORMAT = 'brindlemar.extension/v1';

/** A package reduced to its checked manifest and, when given, copies of its verification fields. */
export interface NormalizedPackage {
  readonly format: typeof PACKAGE_FORMAT;
  readonly manifest: PluginManifest;
  readonly integrity?: unknown;
  readonly signature?: unknown;
}

const VERIFICATION_FIELDS = ['integrity', 'signature', 'format'];

function copyOf(value: unknown): unknown {
  return JSON.parse(JSON.stringify(value)) as unknown;
}

/**
 * Accepts a wrapped package ({format, manifest, integrity?, signature?}) or
 * a bare manifest that may carry the verification fields beside its own.
 */
export function normalizePackage(value: unknown): NormalizedPackage {
  try {
    requireObject(value, 'Extension package');
  } catch (error) {
    throw tagPackageError(error as Error, 'package');
  }
  const wrapped = Object.hasOwn(value, 'manifest');
  if ((wrapped || value.format !== undefined) && value.format !== PACKAGE_FORMAT) {
    throw packageError('format', `Extension package format must be ${PACKAGE_FORMAT}`, { format: PACKAGE_FORMAT });
  }
  const manifest = wrapped ? value.manifest : Object.fromEntries(Object.entries(value).filter(([key]) => !VERIFICATION_FIELDS.includes(key)));
  const normalized: { -readonly [K in keyof NormalizedPackage]: NormalizedPackage[K] } = { format: PACKAGE_FORMAT, manifest: validateManifest(manifest) };
  if (value.integrity !== undefined && value.integrity !== null) normalized.integrity = copyOf(value.integrity);
  if (value.signature !== undefined && value.signature !== null) normalized.signature = copyOf(value.signature);
  return normalized;
}
