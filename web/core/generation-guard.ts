/** A ticket of one asynchronous step; it stays current until the next `begin` or `invalidate`. */
export interface GenerationToken {
  readonly id: number;
  isCurrent(): boolean;
}

export interface GenerationGuard {
  begin(): GenerationToken;
  /** Makes every token issued so far stale. */
  invalidate(): void;
  readonly current: number;
}

export function createGenerationGuard(): GenerationGuard {
  let counter = 0;
  return Object.freeze({
    begin() {
      const id = ++counter;
      return Object.freeze({ id, isCurrent: () => counter === id });
    },
    invalidate() {
      counter += 1;
    },
    get current() {
      return counter;
    },
  });
}
