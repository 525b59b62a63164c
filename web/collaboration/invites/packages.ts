// Invite packages: the text two people exchange to open a direct connection.
// An invite carries the owner's shared state and WebRTC offer, the answer the
// guest's WebRTC answer; both are JSON in base64url behind a fixed prefix.
import { isActorId } from '../model/identifiers';
import { isPlainObject, utf8ByteLength } from '../model/json-copy';
import { validateCollaborationState, type CollaborationState } from '../model/operations';

export const COLLABORATION_INVITE_VERSION = 2;
export const COLLABORATION_INVITE_PROTOCOL = 'brindlemar.collaboration-invite/v2';
export const COLLABORATION_PACKAGE_PREFIX = 'brindlemar-collab:';
export const MAX_COLLABORATION_PACKAGE_BYTES = 3_000_000;
const MAX_PASTED_PACKAGE_BYTES = 4_500_000;
const MAX_SIGNAL_CHARS = 750_000;
const DEFAULT_LIFETIME_MS = 24 * 60 * 60 * 1000;
const MIN_LIFETIME_MS = 60 * 1000;
const MAX_LIFETIME_MS = 48 * 60 * 60 * 1000;
const CHUNK_BYTES = 32_768;

export type GuestRole = 'editor' | 'commenter' | 'viewer';

export interface PackageParty {
  readonly actorId: string;
  readonly name: string;
}

export interface DecodedPackage {
  readonly protocol: typeof COLLABORATION_INVITE_PROTOCOL;
  readonly version: 2;
  readonly kind: 'invite' | 'answer';
  readonly invitationId: string;
  readonly documentId: string;
  readonly owner: PackageParty;
  readonly guest: PackageParty & { readonly role: GuestRole };
  /** The owner's shared state; invites only. */
  readonly state?: CollaborationState;
  readonly signal: string;
  readonly expiresAt: number;
}

const isGuestRole = (role: unknown): role is GuestRole => role === 'editor' || role === 'commenter' || role === 'viewer';

function fail(message: string): never {
  throw new Error(message);
}

function textWithin(value: unknown, max: number): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= max;
}

function personName(value: unknown, fallback: string): string {
  const trimmed = typeof value === 'string' ? Array.from(value.trim()).slice(0, 100).join('') : '';
  return trimmed || fallback;
}

function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (let offset = 0; offset < bytes.length; offset += CHUNK_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + CHUNK_BYTES));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text: string): Uint8Array | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  try {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export function encodeCollaborationPackage(value: object): string {
  const text = JSON.stringify(value);
  if (utf8ByteLength(text) > MAX_COLLABORATION_PACKAGE_BYTES) fail('This document is too large for a direct invite package.');
  return COLLABORATION_PACKAGE_PREFIX + toBase64Url(new TextEncoder().encode(text));
}

const capitalized = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** Checks a WebRTC session description of `type` in JSON text; answers the text. */
function checkSignal(signal: unknown, type: 'offer' | 'answer'): string {
  if (typeof signal !== 'string' || signal.length === 0 || signal.length > MAX_SIGNAL_CHARS) fail(`${capitalized(type)} connection data is invalid.`);
  let description: unknown;
  try {
    description = JSON.parse(signal);
  } catch {
    fail(`The ${type} connection data is invalid.`);
  }
  if (!isPlainObject(description) || description.type !== type || typeof description.sdp !== 'string' || description.sdp === '') {
    fail(`The package does not contain a valid ${type}.`);
  }
  return signal;
}

function checkIdentities(value: { invitationId: unknown; documentId: unknown; ownerActorId: unknown; guestActorId: unknown }): void {
  if (!textWithin(value.invitationId, 160)) fail('Invitation id is invalid.');
  if (!textWithin(value.documentId, 200)) fail('Document id is invalid.');
  if (!isActorId(value.ownerActorId)) fail('Owner identity is invalid.');
  if (!isActorId(value.guestActorId)) fail('Guest identity is invalid.');
}

export interface DirectInviteOptions {
  invitationId: string;
  documentId: string;
  state: unknown;
  ownerActorId: string;
  ownerName?: string;
  guestActorId: string;
  guestName?: string;
  guestRole?: string;
  offer: string;
  now?: number;
  lifetimeMs?: number;
}

/** The invite package; its lifetime is held between one minute and 48 hours (24 hours by default). */
export function createDirectInvite(options: DirectInviteOptions): string {
  const guestRole = options.guestRole ?? 'editor';
  if (!isGuestRole(guestRole)) fail('Choose can edit, can comment, or can view.');
  checkIdentities(options);
  const state = validateCollaborationState(options.state);
  const signal = checkSignal(options.offer, 'offer');
  const now = options.now ?? Date.now();
  const lifetime = Math.min(MAX_LIFETIME_MS, Math.max(MIN_LIFETIME_MS, Number.isFinite(options.lifetimeMs) ? Number(options.lifetimeMs) : DEFAULT_LIFETIME_MS));
  return encodeCollaborationPackage({
    protocol: COLLABORATION_INVITE_PROTOCOL,
    version: COLLABORATION_INVITE_VERSION,
    kind: 'invite',
    invitationId: options.invitationId,
    documentId: options.documentId,
    owner: { actorId: options.ownerActorId, name: personName(options.ownerName, 'Owner') },
    guest: { actorId: options.guestActorId, name: personName(options.guestName, 'Guest'), role: guestRole },
    state,
    signal,
    expiresAt: Math.floor(now + lifetime),
  });
}

/** The answer package to a decoded invite. */
export function createDirectAnswer(invite: DecodedPackage, { answer }: { answer: string }): string {
  if (!isPlainObject(invite) || invite.protocol !== COLLABORATION_INVITE_PROTOCOL || invite.kind !== 'invite') fail('A valid invite is required.');
  return encodeCollaborationPackage({
    protocol: COLLABORATION_INVITE_PROTOCOL,
    version: COLLABORATION_INVITE_VERSION,
    kind: 'answer',
    invitationId: invite.invitationId,
    documentId: invite.documentId,
    owner: { actorId: invite.owner.actorId, name: invite.owner.name },
    guest: { actorId: invite.guest.actorId, name: invite.guest.name, role: invite.guest.role },
    expiresAt: invite.expiresAt,
    signal: checkSignal(answer, 'answer'),
  });
}

/** Reads a pasted package: an invite or an answer, checked field by field. */
export function decodeCollaborationPackage(text: string, { now = Date.now() }: { now?: number } = {}): DecodedPackage {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (!trimmed.startsWith(COLLABORATION_PACKAGE_PREFIX)) fail('Paste a Brindlemar collaboration package.');
  if (utf8ByteLength(trimmed) > MAX_PASTED_PACKAGE_BYTES) fail('Collaboration package is too large.');
  const bytes = fromBase64Url(trimmed.slice(COLLABORATION_PACKAGE_PREFIX.length));
  if (!bytes) fail('Invite package is not valid Brindlemar text.');
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    fail('Collaboration package is damaged or incomplete.');
  }
  if (!isPlainObject(value) || value.protocol !== COLLABORATION_INVITE_PROTOCOL || value.version !== COLLABORATION_INVITE_VERSION || (value.kind !== 'invite' && value.kind !== 'answer')) {
    fail('This is not a supported Brindlemar collaboration package.');
  }
  const owner = isPlainObject(value.owner) ? value.owner : {};
  const guest = isPlainObject(value.guest) ? value.guest : {};
  checkIdentities({ invitationId: value.invitationId, documentId: value.documentId, ownerActorId: owner.actorId, guestActorId: guest.actorId });
  if (!isGuestRole(guest.role)) fail('Invite role is invalid.');
  const expiresAt = value.expiresAt;
  if (typeof expiresAt !== 'number' || !Number.isSafeInteger(expiresAt) || expiresAt <= now) fail('This collaboration package has expired. Ask for a new one.');
  if (expiresAt > now + MAX_LIFETIME_MS) fail('Invite expiry is invalid.');
  const kind = value.kind;
  const signal = checkSignal(value.signal, kind === 'invite' ? 'offer' : 'answer');
  let state: CollaborationState | undefined;
  if (kind === 'invite') {
    state = validateCollaborationState(value.state);
    if (state.documentId !== value.documentId) fail('Invite document does not match its state.');
  }
  return Object.freeze({
    protocol: COLLABORATION_INVITE_PROTOCOL,
    version: COLLABORATION_INVITE_VERSION,
    kind,
    invitationId: value.invitationId as string,
    documentId: value.documentId as string,
    owner: Object.freeze({ actorId: owner.actorId as string, name: personName(owner.name, 'Owner') }),
    guest: Object.freeze({ actorId: guest.actorId as string, name: personName(guest.name, 'Guest'), role: guest.role }),
    ...(state ? { state } : {}),
    signal,
    expiresAt,
  });
}

/** Reads the answer to `invite`, the invite this device created; refuses an answer to any other. */
export function validateDirectAnswer(text: string, invite: DecodedPackage | null | undefined, options: { now?: number } = {}): DecodedPackage {
  if (!invite) fail('Create an invite on this device first.');
  const answer = decodeCollaborationPackage(text, options);
  if (
    answer.kind !== 'answer' ||
    answer.invitationId !== invite.invitationId ||
    answer.documentId !== invite.documentId ||
    answer.owner.actorId !== invite.owner.actorId ||
    answer.guest.actorId !== invite.guest.actorId ||
    answer.guest.role !== invite.guest.role
  ) {
    fail('This answer belongs to a different invite.');
  }
  return answer;
}
