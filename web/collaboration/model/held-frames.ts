// Frames numbered ahead of this replica. Each operation takes the next number
// after the highest its maker had seen, so a frame reaches at most the highest
// number seen here plus its own count, unless its sender saw operations that
// are still on their way here: such a frame waits until they arrive. A
// numbering no one reached (a hostile peer's) waits until pushed out, and never
// moves this replica's clock.
import type { AccessContext } from './roles';

/** Frames kept while the operations they follow are on their way. */
export const HELD_FRAMES = 64;

export interface HeldFrame {
  /** An operations frame: its `sender` and `operations` are checked to be there. */
  frame: Record<string, unknown>;
  accessContext: AccessContext;
}

function highestSeq(operations: readonly Record<string, unknown>[]): number {
  let highest = 0;
  for (const operation of operations) if (typeof operation.seq === 'number' && operation.seq > highest) highest = operation.seq;
  return highest;
}

export class HeldFrames {
  /** Each held frame with the highest number it carries, counted once: a frame may carry thousands of operations. */
  private readonly frames: { entry: HeldFrame; highest: number }[] = [];
  /**
   * The highest number each sender reached in a frame taken within reach,
   * applied or refused: a refused frame still moved its sender's own
   * numbering, so the frames that follow it stay within reach.
   */
  private readonly reached = new Map<string, number>();

  /** Whether `operations` from `sender` could have been made after what this replica, whose clock is `clock`, has seen. */
  within(sender: string, operations: readonly Record<string, unknown>[], clock: number, highest = highestSeq(operations)): boolean {
    return highest <= Math.max(clock, this.reached.get(sender) ?? 0) + operations.length;
  }

  /** Records a frame taken within reach, before it is applied or refused. */
  note(sender: string, operations: readonly Record<string, unknown>[]): void {
    const highest = highestSeq(operations);
    if (highest > (this.reached.get(sender) ?? 0)) this.reached.set(sender, highest);
  }

  get size(): number {
    return this.frames.length;
  }

  /** The peers whose frames are held, each once. */
  senders(): string[] {
    return [...new Set(this.frames.map(({ entry }) => entry.frame.sender as string))];
  }

  /** Keeps `entry`; answers whether the oldest frame was dropped to make room. */
  hold(entry: HeldFrame): boolean {
    this.frames.push({ entry, highest: highestSeq(entry.frame.operations as Record<string, unknown>[]) });
    if (this.frames.length <= HELD_FRAMES) return false;
    this.frames.shift();
    return true;
  }

  /** Takes out the oldest held frame that is within reach now, if any. */
  takeReleasable(clock: number): HeldFrame | undefined {
    const index = this.frames.findIndex(({ entry, highest }) => this.within(entry.frame.sender as string, entry.frame.operations as Record<string, unknown>[], clock, highest));
    return index < 0 ? undefined : this.frames.splice(index, 1)[0]!.entry;
  }

  clear(): void {
    this.frames.length = 0;
    this.reached.clear();
  }
}
