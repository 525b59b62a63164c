import { expect, test } from 'vitest';
import { createGenerationGuard } from './generation-guard';
import { createTaskQueue } from './task-queue';
import { deferred } from './testing/deferred';


test('tasks run one at a time in order, and the queue goes on after a rejection', async () => {
  const log: string[] = [];
  const first = deferred();
  const queue = createTaskQueue(async (item: string) => {
    log.push(`start ${item}`);
    if (item === 'a') await first.promise;
    if (item === 'b') throw new Error('b failed');
    log.push(`end ${item}`);
    return item.toUpperCase();
  });
  const a = queue.enqueue('a');
  const b = queue.enqueue('b');
  const c = queue.enqueue('c');
  await Promise.resolve();
  expect(log).toEqual(['start a']);
  expect(queue.pending).toBe(3);
  first.reject(new Error('a failed'));
  await expect(a).rejects.toThrow('a failed');
  await expect(b).rejects.toThrow('b failed');
  await expect(c).resolves.toBe('C');
  expect(log).toEqual(['start a', 'start b', 'start c', 'end c']);
  await expect(queue.whenIdle()).resolves.toBeUndefined();
});

test('pending counts the running task and is already lowered in the caller’s reaction', async () => {
  const gate = deferred();
  const queue = createTaskQueue(() => gate.promise);
  await queue.whenIdle();
  const seen: number[] = [];
  const done = queue.enqueue(1).then(() => seen.push(queue.pending));
  await Promise.resolve();
  seen.push(queue.pending);
  gate.resolve();
  await done;
  expect(seen).toEqual([1, 0]);
});

test('whenIdle waits only for tasks enqueued before it was called', async () => {
  const gates = [deferred(), deferred()];
  const queue = createTaskQueue((index: number) => gates[index].promise);
  queue.enqueue(0);
  const idle = queue.whenIdle();
  queue.enqueue(1);
  let idled = false;
  idle.then(() => (idled = true));
  gates[0].resolve();
  await idle;
  expect(idled).toBe(true);
  expect(queue.pending).toBe(1);
});

test('a queue needs a handler', () => {
  expect(() => createTaskQueue(undefined as never)).toThrow(new TypeError('A serial task queue requires a handler'));
});

test('generation guard: only the newest token is current', () => {
  const guard = createGenerationGuard();
  const first = guard.begin();
  const second = guard.begin();
  expect([first.id, second.id, first.isCurrent(), second.isCurrent()]).toEqual([1, 2, false, true]);
  guard.invalidate();
  expect(second.isCurrent()).toBe(false);
  expect(guard.current).toBe(3);
  expect(Object.isFrozen(guard) && Object.isFrozen(second)).toBe(true);
});
