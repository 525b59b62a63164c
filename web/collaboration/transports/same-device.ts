// Transports whose other end is known without a server: tabs of this device
// over a BroadcastChannel, and the wrapper that vouches for a known peer.
import { isActorId } from '../model/identifiers';
import { isPlainObject } from '../model/json-copy';
import { isTransport, type CollaborationTransport } from '../model/outbox';
import { isCollaborationRole } from '../model/roles';
import { Listeners, type FrameListener } from './listeners';

type BroadcastChannelConstructor = new (name: string) => Pick<BroadcastChannel, 'postMessage' | 'close' | 'addEventListener' | 'removeEventListener'>;

/** A transport between the tabs and windows of this device that share `name`. */
export function createBroadcastChannelTransport(name: string, { BroadcastChannelImpl }: { BroadcastChannelImpl?: BroadcastChannelConstructor } = {}): CollaborationTransport {
  const Channel = BroadcastChannelImpl ?? (globalThis.BroadcastChannel as BroadcastChannelConstructor | undefined);
  if (typeof Channel !== 'function') throw new Error('BroadcastChannel is unavailable');
  const channel = new Channel(name);
  const listeners = new Listeners<FrameListener>();
  const onMessage = (event: Event) => listeners.call((event as MessageEvent).data);
  channel.addEventListener('message', onMessage);
  return {
    send: (frame) => channel.postMessage(frame),
    subscribe: (listener) => listeners.add(listener),
    close() {
      channel.removeEventListener('message', onMessage);
      listeners.clear();
      channel.close();
    },
  };
}

/** What a wrapper passes on of the transport it wraps: its frame budget and its open state. */
export function carried(transport: CollaborationTransport): Pick<CollaborationTransport, 'maxFrameBytes' | 'isOpen'> {
  return {
    ...(transport.maxFrameBytes !== undefined ? { maxFrameBytes: transport.maxFrameBytes } : {}),
    ...(transport.isOpen ? { isOpen: () => transport.isOpen!() } : {}),
  };
}

function wrap(transport: CollaborationTransport, deliver: (frame: Record<string, unknown>, listener: FrameListener) => void): CollaborationTransport {
  if (!isTransport(transport)) throw new Error('Transport must provide send and subscribe');
  return {
    send: (frame) => transport.send(frame),
    ...carried(transport),
    subscribe: (listener) =>
      transport.subscribe((message) => {
        if (isPlainObject(message)) deliver(message, listener);
      }),
    close: () => transport.close?.(),
  };
}

export interface IdentityBinding {
  remoteActor: string;
  remoteRole: string;
  source?: string;
}

/** A transport with one known peer: every frame is taken as sent by `remoteActor` in `remoteRole`. */
export function createIdentityBoundTransport(transport: CollaborationTransport, { remoteActor, remoteRole, source = 'direct-invite' }: IdentityBinding): CollaborationTransport {
  if (!isActorId(remoteActor) || !isCollaborationRole(remoteRole)) throw new Error('Remote collaboration role is invalid');
  return wrap(transport, (frame, listener) =>
    listener({ ...frame, sender: remoteActor }, { source, authenticated: true, authenticatedActor: remoteActor, authenticatedRole: remoteRole }),
  );
}
