import { describe, expect, test } from 'vitest';
import { PART_LOAD_FAILED_EVENT, sayMissingParts } from './missing-parts';

/** Fails a load as the bundle's loader does: the event carries the error, which the caller then receives. */
function failLoad(target: EventTarget, error: unknown): unknown {
  const event = Object.assign(new Event(PART_LOAD_FAILED_EVENT, { cancelable: true }), { payload: error });
  target.dispatchEvent(event);
  return error;
}

describe('parts that cannot be loaded offline', () => {
  test('say so in the status bar, and the error their caller shows says so instead of the fetch text', () => {
    const target = new EventTarget();
    const flashed: string[] = [];
    sayMissingParts((text) => flashed.push(text), target);
    const cases = [
      new TypeError('Failed to fetch dynamically imported module: http://127.0.0.1:5178/assets/html-export-0f3c.js'),
      new Error('Unable to preload CSS for http://127.0.0.1:5178/assets/katex-9a1b.css'),
    ];
    for (const error of cases) {
      const received = failLoad(target, error) as Error;
      expect(`Export failed: ${received.message}`).toBe('Export failed: This part of Brindlemar is not available offline yet');
      expect(received).toBeInstanceOf(Error);
    }
    expect(flashed).toEqual(Array(2).fill('This part of Brindlemar is not available offline yet'));
    // A load failing with something else than an error is still said.
    failLoad(target, 'gone');
    expect(flashed).toHaveLength(3);
  });
});
