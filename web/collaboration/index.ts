// Real-time collaboration: the shared document model, its transports and
// invite packages, and the collaboration panel (loaded on first use).
// The session itself is loaded by the panel on first use: only its types here.
export type {
  MarkdownCollaborationSession,
  CollaborationSessionOptions,
  ChangeRecord,
  SessionEvent,
  HistoryRecord,
  ConflictRecord,
  ListedItem,
  PresenceEntry,
  AuthorshipRun,
  CollaborationCheckpoint,
} from './model/session';
export {
  COLLABORATION_PROTOCOL,
  COLLABORATION_STATE_PROTOCOL,
  validateOperation,
  validateCollaborationState,
  type CollaborationOperation,
  type CollaborationState,
} from './model/operations';
export { COLLABORATION_ROLES, createRoleAccessController, isCollaborationRole, type AccessContext, type AccessController, type CollaborationRole, type CollaborationPermission } from './model/roles';
export { isActorId } from './model/identifiers';
export type { CollaborationTransport, FlushResult } from './model/outbox';
export { createBroadcastChannelTransport, createIdentityBoundTransport, type IdentityBinding } from './transports/same-device';
export { createSignedRoomTransport, type SignedRoomOptions } from './transports/signed-room';
export {
  createWebSocketTransport,
  createAuthenticatedWebSocketTransport,
  COLLABORATION_SERVER_PROTOCOL,
  isAccessToken,
  type AuthenticatedTransport,
  type ServerStatus,
} from './transports/websocket';
export { ManualWebRTCTransport } from './transports/webrtc';
export {
  COLLABORATION_INVITE_VERSION,
  COLLABORATION_PACKAGE_PREFIX,
  MAX_COLLABORATION_PACKAGE_BYTES,
  encodeCollaborationPackage,
  decodeCollaborationPackage,
  createDirectInvite,
  createDirectAnswer,
  validateDirectAnswer,
  type DecodedPackage,
} from './invites/packages';
export { describeCollaborationRole } from './role-labels';
export {
  createCollaborationPanel,
  type CollaborationPanel,
  type CollaborationPanelOptions,
  type RemoteMarkdownInfo,
  type StartOptions,
  type StatusKind,
} from './panel/collaboration-panel';
