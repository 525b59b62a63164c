// Catching up on frames this replica missed: no relay keeps history, so a
// replica that was offline, or dropped frames it could not place yet, sends its
// whole state as a request and every peer answers with its own. A peer also
// answers any state that lacks operations of its own, so what one replica made
// reaches every other however it went missing.

/** How long a replica waits for the first answer before it says that changes may be missing. */
export const CATCH_UP_WAIT_MS = 10_000;
/** A peer answers the states of one sender at most once in this time; an answer goes to everyone, so it covers them all. */
export const ANSWER_INTERVAL_MS = 1_000;

/** Why a replica asks: it reconnected, or it dropped frames that came too far ahead. */
export type CatchUpReason = 'reconnect' | 'out-of-order';

export type CatchUpStage = 'waiting' | 'caught-up' | 'missing';

export class CatchUp {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private reason: CatchUpReason = 'reconnect';
  private readonly answered = new Map<string, number>();

  constructor(
    private readonly tell: (stage: CatchUpStage, reason: CatchUpReason) => void,
    private readonly now: () => number,
  ) {}

  get waiting(): boolean {
    return this.timer !== null;
  }

  /** Starts waiting for an answer; without one in time, tells that changes may be missing. */
  start(reason: CatchUpReason): void {
    this.stop();
    this.reason = reason;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.tell('missing', reason);
    }, CATCH_UP_WAIT_MS);
    this.tell('waiting', reason);
  }

  /** A peer's state arrived: the wait, if any, is over. */
  arrived(): void {
    if (this.timer === null) return;
    this.stop();
    this.tell('caught-up', this.reason);
  }

  /**
   * Whether to answer a state from `sender`: when it asks, or lacks
   * operations of this replica's own, and no answer went to that sender
   * within the interval.
   */
  shouldAnswer(sender: string, asks: boolean, lacksOwn: boolean): boolean {
    if (!asks && !lacksOwn) return false;
    const at = this.now();
    const last = this.answered.get(sender);
    if (last !== undefined && at - last < ANSWER_INTERVAL_MS) return false;
    this.answered.set(sender, at);
    return true;
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
