import { tagPackageError } from '../packages/package-error';
import { isCapability, STABLE_ID, type Capability } from './capabilities';
import { cloneJsonMessage } from './clone-json-message';
import { charCount, optionalText, requireObject } from './text-limits';

/** A checked manifest: only these fields, frozen. */
export interface PluginManifest {
  readonly id: string;
  readonly name: string;
  readonly version: string;
  readonly description: string;
  readonly source: string;
  readonly capabilities: readonly Capability[];
}

/** The largest manifest, as JSON text, that is looked at. */
export const MANIFEST_TEXT_LIMIT = 1_000_000;
export const SOURCE_LIMIT = 750_000;
const NAME_LIMIT = 80;
const DESCRIPTION_LIMIT = 500;
const SEMANTIC_VERSION = /^\d+\.\d+\.\d+(?:[-+][0-9A-Za-z.-]+)?$/;

// Each failure names the field, so the panel can say which one is wrong.
function check(valid: boolean, field: string, message: string, ErrorType: new (message: string) => Error = TypeError): void {
  if (!valid) throw tagPackageError(new ErrorType(message), 'manifest', { field });
}

/**
 * Checks an extension's manifest and returns its frozen, trimmed form; other
 * fields are dropped. Every failure is tagged with the code "manifest" and
 * the field at fault.
 */
export function validateManifest(value: unknown): PluginManifest {
  try {
    requireObject(value, 'Plugin manifest');
    value = cloneJsonMessage(value, MANIFEST_TEXT_LIMIT);
  } catch (error) {
    throw tagPackageError(error as Error, 'manifest', { field: 'manifest' });
  }
  const { id, name, version, description, source, capabilities } = value as Record<string, unknown>;
  check(typeof id === 'string' && STABLE_ID.test(id), 'id', 'Plugin id must be a stable lowercase identifier');
  const trimmedName = typeof name === 'string' ? name.trim() : '';
  check(trimmedName !== '' && charCount(trimmedName) <= NAME_LIMIT, 'name', 'Plugin name must be between 1 and 80 characters');
  check(typeof version === 'string' && SEMANTIC_VERSION.test(version), 'version', 'Plugin version must use semantic versioning');
  check(typeof source === 'string' && source.trim() !== '', 'source', 'Plugin source must be an inline JavaScript string');
  check(charCount(source as string) <= SOURCE_LIMIT, 'source', 'Plugin source is too large', RangeError);
  check(Array.isArray(capabilities), 'capabilities', 'Plugin capabilities must be an array');
  const requested = [...new Set(capabilities as unknown[])];
  check(requested.every(isCapability), 'capabilities', 'Plugin requested an unknown capability');
  return Object.freeze({
    id: id as string,
    name: trimmedName,
    version: version as string,
    description: optionalText(description, DESCRIPTION_LIMIT),
    source: source as string,
    capabilities: Object.freeze(requested as Capability[]),
  });
}
