// A direct connection over a WebRTC data channel, set up by hand: the offer
// and the answer travel inside invite packages that the two people exchange.
// No relay or discovery server is configured unless the caller gives one.
import { copyJson, isPlainObject } from '../model/json-copy';
import type { CollaborationTransport } from '../model/outbox';
import { Listeners, parseFrame, type FrameListener } from './listeners';

export const DEFAULT_CHANNEL_LABEL = 'brindlemar-markdown';
const SIGNAL_OBJECT_LIMIT_BYTES = 500_000;

type PeerConstructor = new (configuration?: RTCConfiguration) => RTCPeerConnection;

export interface ManualWebRTCOptions {
  initiator?: boolean;
  RTCPeerConnectionImpl?: PeerConstructor;
  configuration?: RTCConfiguration;
  channelLabel?: string;
}

/**
 * The largest message sent on the data channel. Browsers carry at most
 * 256 KiB per message (some less, and a larger one fails the send), so
 * frames of operations are split to this size.
 */
export const DATA_CHANNEL_FRAME_BYTES = 64 * 1024;

export class ManualWebRTCTransport implements CollaborationTransport {
  readonly peer: RTCPeerConnection;
  readonly maxFrameBytes = DATA_CHANNEL_FRAME_BYTES;
  private channel: RTCDataChannel | null = null;
  private readonly listeners = new Listeners<FrameListener>();
  private readonly closing = new AbortController();

  constructor({ initiator = false, RTCPeerConnectionImpl, configuration = {}, channelLabel = DEFAULT_CHANNEL_LABEL }: ManualWebRTCOptions = {}) {
    const Peer = RTCPeerConnectionImpl ?? (globalThis.RTCPeerConnection as PeerConstructor | undefined);
    if (typeof Peer !== 'function') throw new Error('WebRTC is unavailable');
    this.peer = new Peer(configuration);
    if (initiator) this.bind(this.peer.createDataChannel(channelLabel, { ordered: true }));
    else this.peer.addEventListener('datachannel', (event) => this.bind(event.channel));
  }

  private bind(channel: RTCDataChannel): void {
    this.channel = channel;
    channel.addEventListener('message', (event) => {
      const frame = parseFrame(event.data);
      if (frame !== undefined) this.listeners.call(frame);
    });
  }

  /** Settles once candidate gathering is complete, or at once when the transport is closed. */
  private gathered(): Promise<void> {
    const peer = this.peer;
    const signal = this.closing.signal;
    return new Promise((resolve) => {
      if (peer.iceGatheringState === 'complete' || signal.aborted) return resolve();
      const done = () => {
        if (peer.iceGatheringState !== 'complete' && !signal.aborted) return;
        peer.removeEventListener('icegatheringstatechange', done);
        signal.removeEventListener('abort', done);
        resolve();
      };
      peer.addEventListener('icegatheringstatechange', done);
      signal.addEventListener('abort', done);
    });
  }

  private localDescription(): string {
    return JSON.stringify(this.peer.localDescription);
  }

  /** The offer as JSON text, with every candidate gathered. */
  async createOffer(): Promise<string> {
    const offer = await this.peer.createOffer();
    await this.peer.setLocalDescription(offer);
    await this.gathered();
    return this.localDescription();
  }

  /** Takes the other side's offer and answers with the answer's JSON text. */
  async acceptOffer(offer: string | RTCSessionDescriptionInit): Promise<string> {
    await this.peer.setRemoteDescription(readDescription(offer));
    const answer = await this.peer.createAnswer();
    await this.peer.setLocalDescription(answer);
    await this.gathered();
    return this.localDescription();
  }

  async acceptAnswer(answer: string | RTCSessionDescriptionInit): Promise<void> {
    await this.peer.setRemoteDescription(readDescription(answer));
  }

  isOpen(): boolean {
    return this.channel?.readyState === 'open';
  }

  send(frame: unknown): void {
    if (!this.channel || this.channel.readyState !== 'open') throw new Error('WebRTC data channel is not open');
    this.channel.send(JSON.stringify(frame));
  }

  subscribe(listener: FrameListener): () => void {
    return this.listeners.add(listener);
  }

  close(): void {
    this.closing.abort();
    this.listeners.clear();
    this.channel?.close();
    this.peer.close();
  }
}

function readDescription(value: string | RTCSessionDescriptionInit): RTCSessionDescriptionInit {
  if (typeof value === 'string') return JSON.parse(value) as RTCSessionDescriptionInit;
  if (!isPlainObject(value)) throw new Error('Session description is invalid');
  return copyJson(value, SIGNAL_OBJECT_LIMIT_BYTES);
}
