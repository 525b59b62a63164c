/** A serial queue: each task starts once every earlier one has settled. */
export interface TaskQueue<Item, Result> {
  /** Runs the handler with `item` after every earlier task; rejects when the handler does. */
  enqueue(item: Item): Promise<Result>;
  /** Fulfils once every task enqueued so far has settled; never rejects. */
  whenIdle(): Promise<void>;
  /** Enqueued tasks not yet settled, the running one included. */
  readonly pending: number;
}

export function createTaskQueue<Item, Result>(handler: (item: Item) => Result | Promise<Result>): TaskQueue<Item, Result> {
  if (typeof handler !== 'function') throw new TypeError('A serial task queue requires a handler');
  let tail: Promise<void> = Promise.resolve();
  let pending = 0;
  return Object.freeze({
    enqueue(item: Item) {
      pending += 1;
      const task = tail.then(() => handler(item));
      // The decrement is attached before the caller sees `task`, so the
      // caller's reactions already read the lowered count.
      tail = task.then(
        () => void (pending -= 1),
        () => void (pending -= 1),
      );
      return task;
    },
    whenIdle: () => tail,
    get pending() {
      return pending;
    },
  });
}
