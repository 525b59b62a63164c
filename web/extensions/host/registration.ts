import { isRegistrationKind, STABLE_ID, type RegistrationKind } from './capabilities';
import { cloneJsonMessage } from './clone-json-message';
import { optionalText, requireObject } from './text-limits';

/** The checked fields of a registration descriptor; which ones depend on its kind. */
export interface RegistrationDescriptor {
  readonly id: string;
  readonly title: string;
  readonly description: string;
  readonly shortcut?: string;
  readonly location?: PaneLocation;
  readonly content?: string;
  readonly extensions?: readonly string[];
  readonly mediaTypes?: readonly string[];
}

export type PaneLocation = 'sidebar' | 'modal' | 'inspector';

const DESCRIPTOR_TEXT_LIMIT = 32_000;
const PANE_LOCATIONS: readonly PaneLocation[] = ['sidebar', 'modal', 'inspector'];

function stringEntries(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string').slice(0, 20) : [];
}

/**
 * Checks what an extension declares for `kind` (command, pane, parser or
 * exporter) and returns the fields kept for that kind, cut to their limits.
 */
export function validateRegistration(kind: unknown, descriptor: unknown): RegistrationDescriptor {
  if (!isRegistrationKind(kind)) throw new TypeError('Unknown registration kind');
  requireObject(descriptor, `${kind} registration`);
  const copy = cloneJsonMessage(descriptor, DESCRIPTOR_TEXT_LIMIT);
  if (typeof copy.id !== 'string' || !STABLE_ID.test(copy.id)) throw new TypeError(`${kind} id is invalid`);
  if (typeof copy.title !== 'string' || copy.title.trim() === '') throw new TypeError(`${kind} title is required`);
  const common = { id: copy.id, title: optionalText(copy.title.trim(), 100), description: optionalText(copy.description, 500) };
  return { ...common, ...kindFields(kind, copy) };
}

function kindFields(kind: RegistrationKind, copy: Record<string, unknown>): Partial<RegistrationDescriptor> {
  switch (kind) {
    case 'command':
      return { shortcut: optionalText(copy.shortcut, 40) };
    case 'pane':
      return {
        location: PANE_LOCATIONS.includes(copy.location as PaneLocation) ? (copy.location as PaneLocation) : 'sidebar',
        content: optionalText(copy.content, 100_000),
      };
    case 'parser':
      return { extensions: stringEntries(copy.extensions) };
    case 'exporter':
      return { mediaTypes: stringEntries(copy.mediaTypes) };
  }
}
