// How a role is named to the user, in the interface language.
import { lookupMessage } from '../i18n';

const ROLE_KEYS: Readonly<Record<string, string>> = Object.freeze({
  owner: 'collaboration.owner',
  editor: 'collaboration.canEdit',
  commenter: 'collaboration.canComment',
  viewer: 'collaboration.canView',
});

/** The catalog key of a role's label; "No access" for anything else. */
export function roleLabelKey(role: unknown): string {
  return (typeof role === 'string' && Object.prototype.hasOwnProperty.call(ROLE_KEYS, role) ? ROLE_KEYS[role] : undefined) ?? 'collaboration.noAccess';
}

/** Owner, Can edit, Can comment, Can view or No access, once the collaboration texts are registered. */
export function describeCollaborationRole(role: unknown): string {
  return lookupMessage(roleLabelKey(role));
}
