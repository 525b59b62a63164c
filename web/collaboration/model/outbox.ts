// Frames waiting to be sent. A session queues every frame here first, so
// nothing is lost while no transport is attached or the transport is down.
import { copyJson, utf8ByteLength } from './json-copy';

/** A transport of collaboration frames: a BroadcastChannel, a peer connection, a server. */
export interface CollaborationTransport {
  send(frame: unknown): unknown;
  /** The largest frame the transport carries, in bytes of JSON; larger frames of operations are split to fit. */
  readonly maxFrameBytes?: number;
  /** Whether a frame sent now can go out; while it answers false, frames wait without a failure. */
  isOpen?(): boolean;
  /** The listener receives each incoming frame and what the transport vouches for about its sender. */
  subscribe(listener: (message: unknown, context?: Record<string, unknown>) => void): () => void;
  close?(): unknown;
}

export interface FlushResult {
  sent: number;
  pending: number;
  /** Why the oldest frame was not sent by an open transport; it stays first for the next try. */
  error?: unknown;
}

export class Outbox {
  private frames: Record<string, unknown>[] = [];
  private running: Promise<FlushResult> | null = null;
  /** The one flush that follows the running one, for every call made meanwhile. */
  private following: Promise<FlushResult> | null = null;

  constructor(
    private readonly limit: number,
    private readonly messageBytes: number,
  ) {}

  get size(): number {
    return this.frames.length;
  }

  room(): number {
    return this.limit - this.frames.length;
  }

  /** Queues a copy of `frame`; a queued presence frame or catch-up request of the same sender is replaced instead. */
  enqueue(frame: Record<string, unknown>): void {
    const copy = copyJson(frame, this.messageBytes);
    if (copy.type === 'presence' || copy.type === 'catch-up') {
      const index = this.frames.findIndex((queued) => queued.type === copy.type && queued.sender === copy.sender);
      if (index >= 0) {
        this.frames[index] = copy;
        return;
      }
    }
    if (this.frames.length >= this.limit) throw new Error('Offline collaboration queue is full');
    this.frames.push(copy);
  }

  pending(): Record<string, unknown>[] {
    return this.frames.map((frame) => JSON.parse(JSON.stringify(frame)) as Record<string, unknown>);
  }

  clear(): void {
    this.frames = [];
  }

  /**
   * Sends the oldest frames one at a time, each removed once sent, up to the
   * first that fails; one flush at a time. Calls made meanwhile wait for the
   * running one and then flush once more: the running one may have passed
   * its last frame before they queued another.
   */
  flush(transport: () => CollaborationTransport | null): Promise<FlushResult> {
    if (this.running) {
      this.following ??= this.running.then(() => {
        this.following = null;
        return this.flush(transport);
      });
      return this.following;
    }
    // Forgotten in a later task, so that a flush that ends at once is not kept as running.
    const run = this.sendQueued(transport).finally(() => {
      if (this.running === run) this.running = null;
    });
    this.running = run;
    return run;
  }

  private async sendQueued(transport: () => CollaborationTransport | null): Promise<FlushResult> {
    let sent = 0;
    for (;;) {
      const current = transport();
      if (!current || (current.isOpen && !current.isOpen())) break;
      let frame: Record<string, unknown> | undefined;
      try {
        frame = this.fitFirst(current.maxFrameBytes);
      } catch (error) {
        // A frame that cannot be split and never fits would hold back every frame after it.
        this.frames.shift();
        return { sent, pending: this.frames.length, error };
      }
      if (!frame) break;
      try {
        await current.send(frame);
      } catch (error) {
        return { sent, pending: this.frames.length, error };
      }
      if (this.frames[0] === frame) this.frames.shift();
      sent += 1;
    }
    return { sent, pending: this.frames.length };
  }

  /**
   * The oldest frame, split first into frames of at most `maxFrameBytes`
   * when it carries more operations than that; the parts keep its place.
   * Throws for a larger frame of another kind.
   */
  private fitFirst(maxFrameBytes: number | undefined): Record<string, unknown> | undefined {
    const frame = this.frames[0];
    if (!frame || maxFrameBytes === undefined || utf8ByteLength(JSON.stringify(frame)) <= maxFrameBytes) return frame;
    if ((frame.type !== 'operations' && frame.type !== 'answer') || !Array.isArray(frame.operations)) throw new Error('Collaboration frame is too large for this connection');
    const groups = splitIntoFrames(frame.operations, maxFrameBytes);
    // Only the last part of an answer says it is the last.
    const parts = groups.map((operations, index) => {
      const part: Record<string, unknown> = { ...frame, batchId: `${String(frame.batchId)}:${index + 1}`, operations };
      if (index < groups.length - 1) delete part.last;
      return part;
    });
    this.frames.splice(0, 1, ...parts);
    return this.frames[0];
  }
}

/** Size of an operation within a frame: its JSON and a separator. */
function operationCost(operation: unknown): number {
  return utf8ByteLength(JSON.stringify(operation)) + 1;
}

/** Groups a batch's operations into frames of at most `messageBytes` − 1000 bytes, the rest left for the frame's other fields. */
export function splitIntoFrames<T>(operations: readonly T[], messageBytes: number): T[][] {
  const budget = messageBytes - 1000;
  const groups: T[][] = [];
  let group: T[] = [];
  let size = 2;
  for (const operation of operations) {
    const cost = operationCost(operation);
    if (cost + 2 > budget) throw new Error('Collaboration operation is too large for a transport frame');
    if (size + cost > budget && group.length > 0) {
      groups.push(group);
      group = [];
      size = 2;
    }
    group.push(operation);
    size += cost;
  }
  if (group.length > 0) groups.push(group);
  return groups;
}

export function isTransport(value: unknown): value is CollaborationTransport {
  const candidate = value as Partial<CollaborationTransport> | null | undefined;
  return !!candidate && typeof candidate.send === 'function' && typeof candidate.subscribe === 'function';
}
