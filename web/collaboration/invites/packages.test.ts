import { describe, expect, it } from 'vitest';
import { createMarkdownCollaborationSession } from '../model/session';
import { COLLABORATION_PACKAGE_PREFIX, createDirectAnswer, createDirectInvite, decodeCollaborationPackage, encodeCollaborationPackage, validateDirectAnswer } from './packages';

const NOW = 1_700_000_000_000;
const HOUR = 3_600_000;
const OFFER = JSON.stringify({ type: 'offer', sdp: 'v=0 offer' });
const ANSWER = JSON.stringify({ type: 'answer', sdp: 'v=0 answer' });

function invite(overrides: Record<string, unknown> = {}) {
  const session = createMarkdownCollaborationSession({ actorId: 'ana', documentId: 'document-abc', initialMarkdown: 'Grüße 😀' });
  session.applyLocalEdit(0, 0, '# ');
  return createDirectInvite({
    invitationId: 'inv-1',
    documentId: 'document-abc',
    state: session.exportState(),
    ownerActorId: 'ana',
    ownerName: '  Ana María  ',
    guestActorId: 'guest-1',
    guestRole: 'commenter',
    offer: OFFER,
    now: NOW,
    ...overrides,
  });
}

describe('invite packages', () => {
  it('round-trips an invite and its answer, surrounding white space included', () => {
    const decoded = decodeCollaborationPackage(`\n  ${invite()}  \n`, { now: NOW });
    expect(decoded).toMatchObject({ kind: 'invite', owner: { actorId: 'ana', name: 'Ana María' }, guest: { actorId: 'guest-1', name: 'Guest', role: 'commenter' }, expiresAt: NOW + 24 * HOUR });
    expect(Object.isFrozen(decoded)).toBe(true);
    const joined = createMarkdownCollaborationSession({ actorId: 'guest-1', documentId: decoded.documentId, state: decoded.state });
    expect(joined.markdown).toBe('# Grüße 😀');
    const answer = createDirectAnswer(decoded, { answer: ANSWER });
    expect(validateDirectAnswer(answer, decoded, { now: NOW })).toMatchObject({ kind: 'answer', signal: ANSWER });
  });

  it.each([
    [5_000, 60_000],
    [72 * HOUR, 48 * HOUR],
  ])('holds a lifetime of %i ms at %i ms', (lifetimeMs, expected) => {
    expect(decodeCollaborationPackage(invite({ lifetimeMs }), { now: NOW }).expiresAt).toBe(NOW + expected);
  });

  const encoded = (fields: Record<string, unknown>) => {
    const base = decodeCollaborationPackage(invite(), { now: NOW });
    return encodeCollaborationPackage({ ...base, ...fields });
  };
  it.each([
    ['no prefix', invite().slice(COLLABORATION_PACKAGE_PREFIX.length), 'Paste a Brindlemar collaboration package.'],
    ['a broken alphabet', `${COLLABORATION_PACKAGE_PREFIX}ab+c`, 'Invite package is not valid Brindlemar text.'],
    ['bytes that are not JSON', `${COLLABORATION_PACKAGE_PREFIX}${btoa('{"a":').replace(/=+$/, '')}`, 'Collaboration package is damaged or incomplete.'],
    ['another version', encoded({ version: 1 }), 'This is not a supported Brindlemar collaboration package.'],
    ['an expiry 49 hours ahead', encoded({ expiresAt: NOW + 49 * HOUR }), 'Invite expiry is invalid.'],
    ['an expiry a second ago', encoded({ expiresAt: NOW - 1000 }), 'This collaboration package has expired. Ask for a new one.'],
    ['an owner role for the guest', encoded({ guest: { actorId: 'guest-1', name: 'G', role: 'owner' } }), 'Invite role is invalid.'],
    ['an answer as the offer', encoded({ signal: ANSWER }), 'The package does not contain a valid offer.'],
    ['a signal that is not JSON', encoded({ signal: 'v=0' }), 'The offer connection data is invalid.'],
    ['a state of another document', encoded({ documentId: 'document-other' }), 'Invite document does not match its state.'],
  ])('refuses %s', (_name, text, message) => {
    expect(() => decodeCollaborationPackage(text, { now: NOW })).toThrow(message);
  });

  it('refuses an answer to another invitation or with a changed role', () => {
    const decoded = decodeCollaborationPackage(invite(), { now: NOW });
    const other = decodeCollaborationPackage(invite({ invitationId: 'inv-2' }), { now: NOW });
    const changedRole = decodeCollaborationPackage(invite({ guestRole: 'editor' }), { now: NOW });
    for (const answerTo of [other, changedRole]) {
      expect(() => validateDirectAnswer(createDirectAnswer(answerTo, { answer: ANSWER }), decoded, { now: NOW })).toThrow('This answer belongs to a different invite.');
    }
    expect(() => validateDirectAnswer(createDirectAnswer(decoded, { answer: ANSWER }), null)).toThrow('Create an invite on this device first.');
  });

  it('refuses to create an invite for an owner role or with an answer as the offer', () => {
    expect(() => invite({ guestRole: 'owner' })).toThrow('Choose can edit, can comment, or can view.');
    expect(() => invite({ offer: ANSWER })).toThrow('The package does not contain a valid offer.');
    expect(() => invite({ guestActorId: 'Élodie' })).toThrow('Guest identity is invalid.');
  });
});
