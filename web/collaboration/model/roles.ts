// Roles, their permissions, and the check every remote operation passes.
import { isActorId } from './identifiers';

export type CollaborationPermission = 'edit' | 'comment' | 'suggest' | 'presence' | 'moderate';
export type CollaborationRole = 'owner' | 'editor' | 'commenter' | 'viewer';

export const COLLABORATION_ROLES: Readonly<Record<CollaborationRole, readonly CollaborationPermission[]>> = Object.freeze({
  owner: Object.freeze(['edit', 'comment', 'suggest', 'presence', 'moderate'] as const),
  editor: Object.freeze(['edit', 'comment', 'suggest', 'presence'] as const),
  commenter: Object.freeze(['comment', 'suggest', 'presence'] as const),
  viewer: Object.freeze(['presence'] as const),
});

export function isCollaborationRole(value: unknown): value is CollaborationRole {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(COLLABORATION_ROLES, value);
}

export function roleHolds(role: unknown, permission: CollaborationPermission): boolean {
  return isCollaborationRole(role) && COLLABORATION_ROLES[role].includes(permission);
}

/** Where a remote operation came from, as its transport vouches for it. */
export interface AccessContext {
  source?: string;
  sender?: string;
  authenticated?: boolean;
  authenticatedActor?: string;
  authenticatedRole?: string;
  /** Which of the transport's connections the frame came over, where one transport carries several (a server's clients). */
  connection?: string;
  /** Filled by the session: what the operation needs, and whose item it changes. */
  requiredPermission?: CollaborationPermission | null;
  resourceOwner?: string | null;
}

/** An operation as the access check sees it: its kind and, for metadata, its entity. */
export interface AccessOperation {
  kind: string;
  entity?: string;
  actor?: string;
}

export type AccessController = (operation: AccessOperation, context: AccessContext) => boolean;

/** The permission an operation needs by its kind alone. */
export function permissionForKind(operation: AccessOperation): CollaborationPermission | null {
  switch (operation.kind) {
    case 'presence':
      return 'presence';
    case 'insert':
    case 'delete':
      return 'edit';
    case 'meta':
      return operation.entity === 'comment' ? 'comment' : operation.entity === 'suggestion' ? 'suggest' : null;
    default:
      return null;
  }
}

export interface RoleAccessOptions {
  /** The role of each known participant; read at every check. */
  participants?: ReadonlyMap<string, string>;
  /** Whether a transport that authenticated the sender (a server, a same-device room) may supply its role. */
  allowAuthenticatedServer?: boolean;
}

/**
 * The role-based check: the sender's role (from the participant table, else
 * from a transport that authenticated that very sender) must hold the permission
 * the operation needs, and moderate as well when it changes another
 * participant's item.
 */
export function createRoleAccessController({ participants = new Map(), allowAuthenticatedServer = true }: RoleAccessOptions = {}): AccessController {
  return (operation, context) => {
    const required = context.requiredPermission ?? permissionForKind(operation);
    if (!required) return false;
    const sender = context.sender;
    if (!isActorId(sender)) return false;
    if (context.authenticated && context.authenticatedActor !== sender) return false;
    let role = participants.get(sender);
    if (role === undefined && allowAuthenticatedServer && context.authenticated) role = context.authenticatedRole;
    if (!roleHolds(role, required)) return false;
    const owner = context.resourceOwner;
    if (owner && owner !== sender && !roleHolds(role, 'moderate')) return false;
    return true;
  };
}
