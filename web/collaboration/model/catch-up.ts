// Catching up on frames this replica missed: no relay keeps history, so a
// replica that was offline, or holds frames made after operations it lacks,
// tells its peers what it holds and each answers it alone with the operations
// it lacks. Until an answer came and nothing is held, it asks again after
// every wait.

/** How long a replica waits for an answer before it says that changes are missing and asks again. */
export const CATCH_UP_WAIT_MS = 10_000;
/** How long a frame made after operations not seen here may wait for them before this replica asks. */
export const OUT_OF_ORDER_WAIT_MS = 1_000;
/** A peer answers the requests coming over one connection at most once in this time. */
export const ANSWER_INTERVAL_MS = 1_000;

/** Why a replica asks: it reconnected, or it holds frames that came too far ahead. */
export type CatchUpReason = 'reconnect' | 'out-of-order';

export type CatchUpStage = 'waiting' | 'caught-up' | 'missing';

export interface CatchUpHooks {
  /** Sends a request; `again` when the earlier one left something missing. */
  ask(reason: CatchUpReason, again: boolean): void;
  tell(stage: CatchUpStage, reason: CatchUpReason): void;
  /** Whether this replica still holds frames it cannot apply yet. */
  holding(): boolean;
  now(): number;
}

export class CatchUp {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private outOfOrderTimer: ReturnType<typeof setTimeout> | null = null;
  private reason: CatchUpReason = 'reconnect';
  /** Whether a whole answer came since the last request. */
  private answered = false;
  private readonly answeredConnections = new Map<string, number>();

  constructor(private readonly hooks: CatchUpHooks) {}

  get asking(): boolean {
    return this.timer !== null;
  }

  /** Asks, and keeps asking after every wait until an answer came and nothing is held. */
  start(reason: CatchUpReason): void {
    this.stop();
    this.reason = reason;
    this.hooks.ask(reason, false);
    this.arm();
    this.hooks.tell('waiting', reason);
  }

  private arm(): void {
    this.answered = false;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.hooks.tell('missing', this.reason);
      this.hooks.ask(this.reason, true);
      this.arm();
    }, CATCH_UP_WAIT_MS);
  }

  /** A frame was held: unless it can be applied within a moment, or a request is out already, this replica asks. */
  held(): void {
    if (this.asking || this.outOfOrderTimer !== null) return;
    this.outOfOrderTimer = setTimeout(() => {
      this.outOfOrderTimer = null;
      if (!this.asking && this.hooks.holding()) this.start('out-of-order');
    }, OUT_OF_ORDER_WAIT_MS);
  }

  /** A held frame was pushed out: what it carried can only come back by asking. */
  dropped(): void {
    if (!this.asking) this.start('out-of-order');
  }

  /**
   * A peer asked: while no answer came, this replica asks again, as its own
   * request may have gone out before that peer was there to hear it (the
   * queued request is replaced, so asking often piles nothing up).
   */
  peerAsked(): void {
    if (this.asking && !this.answered) this.hooks.ask(this.reason, false);
  }

  /** The last part of an answer to this replica arrived. */
  answerArrived(): void {
    this.answered = true;
  }

  /** After each frame taken: caught up once an answer came and nothing is held. */
  settle(): void {
    if (!this.asking || !this.answered || this.hooks.holding()) return;
    this.stopAsking();
    this.hooks.tell('caught-up', this.reason);
  }

  /** Whether to answer a request that came over `connection` now: at most once per interval each. */
  mayAnswer(connection: string): boolean {
    const at = this.hooks.now();
    const last = this.answeredConnections.get(connection);
    if (last !== undefined && at - last < ANSWER_INTERVAL_MS) return false;
    this.answeredConnections.set(connection, at);
    return true;
  }

  private stopAsking(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  stop(): void {
    this.stopAsking();
    if (this.outOfOrderTimer !== null) clearTimeout(this.outOfOrderTimer);
    this.outOfOrderTimer = null;
  }
}
