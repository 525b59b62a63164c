// A same-device room in which no tab can speak for another. A tab makes a
// signing key when it joins and signs every frame it sends with it; the other
// tabs bind each sender to the first key that signed for it and drop a frame
// that claims that sender under any other key. A tab that leaves says so,
// signed, and its name is free again.
import { bytesToBase64, canonicalBase64ToBytes, logFailure } from '../../core';
import { isActorId } from '../model/identifiers';
import { isPlainObject } from '../model/json-copy';
import { isTransport, type CollaborationTransport } from '../model/outbox';
import { carried } from './same-device';
import type { FrameListener } from './listeners';

const SIGNING = { name: 'ECDSA', namedCurve: 'P-256' } as const;
const SIGNATURE = { name: 'ECDSA', hash: 'SHA-256' } as const;
/** Senders a tab keeps keys for; past it, new senders are not heard. */
const MAX_SENDERS = 256;

export interface SignedRoomOptions {
  /** This tab's participant, for the leave frame. */
  actorId: string;
  subtle?: SubtleCrypto;
}

/** A signed frame as it travels: the frame's JSON text, its signature and the public key that made it. */
interface Envelope {
  signed: string;
  signature: string;
  key: { x: string; y: string };
}

function isEnvelope(value: unknown): value is Envelope {
  return (
    isPlainObject(value) &&
    typeof value.signed === 'string' &&
    typeof value.signature === 'string' &&
    isPlainObject(value.key) &&
    typeof value.key.x === 'string' &&
    typeof value.key.y === 'string' &&
    value.key.x.length <= 64 &&
    value.key.y.length <= 64
  );
}

/** Wraps a room's channel so that every frame is signed by this tab and every received one checked. */
export async function createSignedRoomTransport(transport: CollaborationTransport, { actorId, subtle = globalThis.crypto?.subtle }: SignedRoomOptions): Promise<CollaborationTransport> {
  if (!isTransport(transport)) throw new Error('Transport must provide send and subscribe');
  if (!subtle) throw new Error('Signing is unavailable');
  const pair = (await subtle.generateKey(SIGNING, false, ['sign', 'verify'])) as CryptoKeyPair;
  const { x, y } = await subtle.exportKey('jwk', pair.publicKey);
  const own = { x: x!, y: y! };
  const encoder = new TextEncoder();
  /** Each sender's key, as "x.y". */
  const bound = new Map<string, string>();
  const keys = new Map<string, Promise<CryptoKey>>();

  async function seal(frame: unknown): Promise<Envelope> {
    const signed = JSON.stringify(frame);
    const signature = await subtle!.sign(SIGNATURE, pair.privateKey, encoder.encode(signed));
    return { signed, signature: bytesToBase64(new Uint8Array(signature)), key: own };
  }

  /** The frame an envelope carries when its signature holds and its sender is bound to its key; null otherwise. */
  async function open(envelope: Envelope): Promise<Record<string, unknown> | null> {
    let frame: unknown;
    try {
      frame = JSON.parse(envelope.signed);
    } catch {
      return null;
    }
    if (!isPlainObject(frame) || !isActorId(frame.sender)) return null;
    const keyId = `${envelope.key.x}.${envelope.key.y}`;
    const boundKey = bound.get(frame.sender);
    if (boundKey !== undefined ? boundKey !== keyId : bound.size >= MAX_SENDERS) return null;
    const signature = canonicalBase64ToBytes(envelope.signature);
    if (!signature) return null;
    try {
      if (!keys.has(keyId)) keys.set(keyId, subtle!.importKey('jwk', { kty: 'EC', crv: 'P-256', ...envelope.key }, SIGNING, false, ['verify']));
      if (!(await subtle!.verify(SIGNATURE, await keys.get(keyId)!, signature, encoder.encode(envelope.signed)))) return null;
    } catch {
      keys.delete(keyId);
      return null;
    }
    // A frame checked while another for the same sender was: the first key wins.
    const now = bound.get(frame.sender);
    if (now !== undefined && now !== keyId) return null;
    if (frame.type === 'leave') {
      bound.delete(frame.sender);
      keys.delete(keyId);
      return null;
    }
    bound.set(frame.sender, keyId);
    return frame;
  }

  return {
    send: async (frame) => transport.send(await seal(frame)),
    ...carried(transport),
    subscribe(listener: FrameListener) {
      // Checks run one after another, so frames reach the listener in the order they came.
      let chain = Promise.resolve();
      return transport.subscribe((message) => {
        if (!isEnvelope(message)) return;
        chain = chain
          .then(async () => {
            const frame = await open(message);
            if (frame) listener(frame, { source: 'same-device', authenticated: true, authenticatedActor: frame.sender, authenticatedRole: 'editor' });
          })
          .catch(logFailure('A same-device room listener'));
      });
    },
    async close() {
      try {
        await transport.send(await seal({ type: 'leave', sender: actorId }));
      } finally {
        await transport.close?.();
      }
    },
  };
}
