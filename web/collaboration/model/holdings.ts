// What a replica holds, told in a catch-up request instead of its whole state:
// per actor, the sequence numbers of that actor's operations it has, as
// ascending ranges flattened to [first, last, first, last, …]. An actor's
// numbers are not consecutive (each operation follows the highest number its
// maker had seen), so one range covers one run of numbers held.
import { isActorId } from './identifiers';
import { isPlainObject, utf8ByteLength } from './json-copy';

export type Holdings = Record<string, number[]>;

/** The holdings of a replica whose operations are `operations`. */
export function holdingsOf(operations: readonly { actor: string; seq: number }[]): Holdings {
  const numbers = new Map<string, number[]>();
  for (const { actor, seq } of operations) {
    const list = numbers.get(actor);
    if (list) list.push(seq);
    else numbers.set(actor, [seq]);
  }
  const holdings: Holdings = {};
  for (const [actor, list] of numbers) {
    list.sort((a, b) => a - b);
    const ranges: number[] = [];
    for (const seq of list) {
      if (ranges.length > 0 && seq <= ranges[ranges.length - 1]! + 1) ranges[ranges.length - 1] = seq;
      else ranges.push(seq, seq);
    }
    holdings[actor] = ranges;
  }
  return holdings;
}

/**
 * `holdings` cut to at most `bytes` of JSON: the oldest runs of the actor with
 * the most runs go first. Claiming less than is held costs only operations
 * sent again, which a replica skips.
 */
export function fitHoldings(holdings: Holdings, bytes: number): Holdings {
  const fitted: Holdings = { ...holdings };
  while (utf8ByteLength(JSON.stringify(fitted)) > bytes) {
    let widest: string | null = null;
    for (const actor of Object.keys(fitted)) if (widest === null || fitted[actor]!.length > fitted[widest]!.length) widest = actor;
    if (widest === null) break;
    const ranges = fitted[widest]!;
    // Halving keeps the number of passes small however many runs there are.
    if (ranges.length <= 2) delete fitted[widest];
    else fitted[widest] = ranges.slice(Math.floor(ranges.length / 4) * 2);
  }
  return fitted;
}

/** A peer's holdings, checked: actor ids, and ranges of safe positive integers in ascending order. */
export function readHoldings(value: unknown): Holdings {
  if (!isPlainObject(value)) throw new Error('Catch-up request is invalid');
  const holdings: Holdings = Object.create(null) as Holdings;
  for (const [actor, ranges] of Object.entries(value)) {
    if (!isActorId(actor) || !Array.isArray(ranges) || ranges.length % 2 !== 0) throw new Error('Catch-up request is invalid');
    let previous = 0;
    for (let index = 0; index < ranges.length; index += 2) {
      const [first, last] = [ranges[index], ranges[index + 1]];
      if (!Number.isSafeInteger(first) || !Number.isSafeInteger(last) || first <= previous || last < first) throw new Error('Catch-up request is invalid');
      previous = last;
    }
    holdings[actor] = ranges as number[];
  }
  return holdings;
}

/** Whether `holdings` include operation `seq` of `actor`. */
export function holds(holdings: Holdings, actor: string, seq: number): boolean {
  const ranges = holdings[actor];
  if (!ranges) return false;
  let low = 0;
  let high = ranges.length / 2 - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (seq < ranges[middle * 2]!) high = middle - 1;
    else if (seq > ranges[middle * 2 + 1]!) low = middle + 1;
    else return true;
  }
  return false;
}
