// The status line's text for a failure of the session, a transport or an
// invite package. Those parts speak English to their callers (their tests
// and logs read it); what the user sees is the catalog text in the
// interface language, found here from that English.
import type { MessageValues } from '../../i18n';

export interface ErrorStatus {
  key: string;
  values?: MessageValues;
}

/** Catalog keys (under "collaboration.") and the messages each one stands for. */
const MESSAGES_BY_KEY: Record<string, readonly string[]> = {
  theServerDidNotMeetBrindlemarSAuthenticated: [
    'Server did not use the authenticated Brindlemar collaboration protocol.',
    'Server returned an invalid role.',
    'Server returned an invalid collaboration message.',
    'Server relayed a message before authentication completed.',
    'Server returned an unsupported collaboration frame.',
  ],
  serverSignedInSomeoneElse: ['Server authenticated a different identity.'],
  enterTheAccessTokenIssuedByYourCompatible: ['Access token must be 20–4096 characters without spaces.'],
  connectionNotOpen: ['Authenticated WebSocket is not ready', 'WebSocket is not open', 'WebRTC data channel is not open'],
  connectionUnavailable: ['WebSocket is unavailable', 'BroadcastChannel is unavailable', 'WebRTC is unavailable', 'Signing is unavailable'],
  changeTooLargeToSend: ['Collaboration operation is too large for a transport frame', 'Collaboration frame is too large for this connection'],
  // A message from a peer over the session's size limit: theirs, not the local user's, and not applied.
  peerSentTooLarge: ['Collaboration payload is too large'],
  offlineQueueFull: ['Offline collaboration queue is full'],
  sessionChangeLimit: [
    'Collaboration state is too large to export',
    'Collaboration operation limit reached; create a checkpoint', 'Collaboration operation limit reached; exchange a checkpoint', 'Operation sequence exceeds the session limit'],
  documentSizeLimit: ['Edit exceeds the document limit', 'Remote edit exceeds the document limit', 'Initial Markdown exceeds the document limit'],
  inviteFromAnotherVersion: ['The invite uses a different document baseline', 'Collaboration state belongs to another document'],
  itemNoLongerExists: ['Unknown comment', 'Unknown suggestion', 'Unknown open suggestion'],
  commentRequired: ['Comment body is required'],
  startCollaborationFirst: ['Collaboration session is closed'],
  peerSentUnreadableData: [
    'Invalid collaboration operation',
    'Unknown collaboration operation',
    'Operations message is invalid',
    'Operation actor does not match message sender',
    'Operation id is invalid',
    'Operation id must match its actor and sequence',
    'Operation sequence is invalid',
    'Character id must match its actor and sequence',
    'Insertion anchor is invalid',
    'Insertions contain exactly one Unicode character',
    'Insertions must be well-formed text',
    'Deletion target is invalid',
    'Metadata entity is invalid',
    'Metadata id is invalid',
    'Metadata action is invalid',
    'Metadata data is invalid',
    'Metadata author must be the one its id names',
    'Collaboration state is invalid',
    'Collaboration payload must be JSON-compatible',
    'actorId must be a stable 1-64 character identifier',
  ],
  pasteACollaborationPackage: ['Paste a Brindlemar collaboration package.'],
  packageTooLarge: ['Collaboration package is too large.'],
  documentTooLargeForInvite: ['This document is too large for a direct invite package.'],
  packageDamaged: [
    'Invite package is not valid Brindlemar text.',
    'Collaboration package is damaged or incomplete.',
    'Invitation id is invalid.',
    'Document id is invalid.',
    'Owner identity is invalid.',
    'Guest identity is invalid.',
    'Invite role is invalid.',
    'Invite expiry is invalid.',
    'Invite document does not match its state.',
    'A valid invite is required.',
    'Session description is invalid',
  ],
  packageNotSupported: ['This is not a supported Brindlemar collaboration package.'],
  packageExpired: ['This collaboration package has expired. Ask for a new one.'],
  answerForAnotherInvite: ['This answer belongs to a different invite.'],
  chooseTheirAccess: ['Choose can edit, can comment, or can view.'],
  createAnInviteOnThisDeviceFirst: ['Create an invite on this device first.'],
};

const KEY_BY_MESSAGE = new Map(Object.entries(MESSAGES_BY_KEY).flatMap(([key, messages]) => messages.map((message) => [message, `collaboration.${key}`] as const)));

/** Messages that carry a word of their own: a permission, or the kind of connection data. */
const PATTERNS: ReadonlyArray<readonly [RegExp, string]> = [
  [/^\w+ permission is required$/, 'collaboration.notAllowedByYourAccess'],
  [/^(Offer|Answer) connection data is invalid\.$|^The (offer|answer) connection data is invalid\.$|^The package does not contain a valid (offer|answer)\.$/, 'collaboration.packageDamaged'],
];

/**
 * The catalog text for `error`. A failure none of the parts names (a fault
 * of the program itself) keeps its own words after the general text.
 */
export function errorStatus(error: unknown): ErrorStatus {
  const message = error instanceof Error ? error.message : String(error);
  const key = KEY_BY_MESSAGE.get(message) ?? PATTERNS.find(([pattern]) => pattern.test(message))?.[1];
  return key ? { key } : { key: 'collaboration.operationFailed', values: { detail: message } };
}
