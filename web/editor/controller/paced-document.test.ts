import { Schema, type Node } from '@milkdown/kit/prose/model';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { runPaced, serializeInSteps, SLICE_MS } from './paced-document';

// A clock that moves only as far as each step says it took.
let clock = 0;
beforeEach(() => {
  clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
});
afterEach(() => vi.restoreAllMocks());

/** Steps lasting `lengths` ms each, then the end. */
function* stepsOf(lengths: readonly number[]): Generator<void, string, void> {
  for (const length of lengths) {
    clock += length;
    yield;
  }
  return 'done';
}

test.each([
  // Steps of even length: a slice takes only those that end within it (the end, after the last step, takes no time).
  { lengths: [10, 10, 10], slices: [10, 10, 10, 0] },
  { lengths: [5, 5, 5, 5, 5], slices: [15, 10] },
  // A step longer than a slice still runs, alone.
  { lengths: [40, 1, 1], slices: [40, 2] },
  // The longest step of a slice so far stands for the next one.
  { lengths: [2, 9, 2, 2], slices: [11, 4] },
])('steps of $lengths ms run in slices of $slices ms, none past SLICE_MS unless one step is', async ({ lengths, slices }) => {
  const ends: number[] = [];
  const result = await runPaced(stepsOf(lengths), async () => {
    ends.push(clock);
    return true;
  });
  ends.push(clock);
  expect(result).toBe('done');
  expect(ends.map((end, index) => end - (ends[index - 1] ?? 0))).toEqual(slices);
  expect(SLICE_MS).toBe(16);
});

test('work stops at the slice where the pace says stop', async () => {
  let paces = 0;
  const result = await runPaced(stepsOf([10, 10, 10]), async () => (paces += 1) < 2);
  expect(result).toBeNull();
  expect(clock).toBe(20);
});

const schema = new Schema({ nodes: { doc: { content: 'block+' }, paragraph: { group: 'block', content: 'text*' }, text: {} } });
const documentOf = (blocks: number): Node =>
  schema.node(
    'doc',
    null,
    Array.from({ length: blocks }, (_, index) => schema.node('paragraph', null, [schema.text(`block ${index}`)])),
  );

test.each([
  // Fast blocks: each step takes twice as many as the last, up to what fits about 8 ms.
  { msPerBlock: 0.5, steps: [1, 2, 4, 8, 16] },
  // 3 ms a block: two blocks a step.
  { msPerBlock: 3, steps: [1, ...Array.from({ length: 19 }, () => 2)] },
  // A block longer than a step: one block a step.
  { msPerBlock: 20, steps: Array.from({ length: 39 }, () => 1) },
])('serializing blocks of $msPerBlock ms, the steps take as many as fit their time', ({ msPerBlock, steps }) => {
  const doc = documentOf(40);
  const written: number[] = [];
  const serialize = (part: Node) => {
    written.push(part.childCount);
    clock += part.childCount * msPerBlock;
    return part.textBetween(0, part.content.size, '\n\n');
  };
  const run = serializeInSteps(serialize, doc);
  let step = run.next();
  while (!step.done) step = run.next();
  // The last call writes the whole document: a block serializer reuses the blocks written before.
  expect(written.pop()).toBe(40);
  expect(written).toEqual(steps);
  expect(step.value).toBe(serialize(doc));
});
