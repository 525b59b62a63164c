// Print window ids: the label of a desktop print window, the name of a browser
// print pop-up and the key of the payload handed to it through local storage.

const VALID_ID = /^print-[a-z0-9]+-[a-z0-9]+$/;
const COUNTER_LIMIT = 9007199254740991; // 2^53 − 1
const PAYLOAD_PREFIX = 'brindlemar-print-payload:';

let counter = 0;

/** True for an id `createPrintWindowId` could have made; nothing else is accepted from a URL. */
export function isPrintWindowId(value: unknown): value is string {
  return typeof value === 'string' && VALID_ID.test(value);
}

/**
 * A new id: "print-", the time in base 36, "-", and a page-wide counter in base 36
 * (the first id of a page ends in "-1"). A time that is not a number, or negative, counts as 0.
 */
export function createPrintWindowId(time: number = Date.now()): string {
  counter = (counter + 1) % COUNTER_LIMIT;
  const millis = Number.isFinite(time) && time > 0 ? Math.floor(time) : 0;
  return `print-${millis.toString(36)}-${counter.toString(36)}`;
}

/** Sets the counter, so that tests can reach its wrap. */
export function setPrintWindowCounterForTests(value: number): void {
  counter = value;
}

/** The local-storage key of an id's payload, or null for an invalid id. */
export function printPayloadKey(id: unknown): string | null {
  return isPrintWindowId(id) ? PAYLOAD_PREFIX + id : null;
}

/** The valid id in a query string's `printPayload` (with or without "?"), else null. */
export function printPayloadIdFromSearch(search: string): string | null {
  try {
    const id = new URLSearchParams(search.startsWith('?') ? search.slice(1) : search).get('printPayload');
    return isPrintWindowId(id) ? id : null;
  } catch {
    // A query string that cannot be read names no payload.
    return null;
  }
}
