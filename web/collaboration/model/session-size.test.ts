// The largest edit and the largest document a session takes, in a file of
// their own: each builds hundreds of thousands of characters, so they run
// beside the other session tests. Their limit is for a hung test: on a busy
// machine each takes tens of seconds.
import { describe, expect, it } from 'vitest';
import { EDITORS, replica } from './session-fixture';

describe('the size limits', { timeout: 180_000 }, () => {
  it('uses up the operation limit with one edit of 200,000 characters and refuses the next', () => {
    const { session } = replica('ana', EDITORS, { initialMarkdown: '' });
    session.applyLocalEdit(0, 0, 'w'.repeat(200_000));
    expect(session.markdown.length).toBe(200_000);
    expect(session.getHistory()[0]).toMatchObject({ operationCount: 200_000, afterLength: 200_000 });
    // Its state no longer fits the exported state's 3,000,000 bytes.
    expect(() => session.exportState()).toThrow('Collaboration state is too large to export');
    expect(() => session.applyLocalEdit(0, 0, 'v')).toThrow('Collaboration operation limit reached; create a checkpoint');
    // The frames stayed under the message limit.
    for (const frame of session.pendingMessages()) expect(JSON.stringify(frame).length).toBeLessThan(1_000_000);
  });

  it('orders, edits and exports a 2,000,000-character initial text', () => {
    const text = 'abcdefghij'.repeat(200_000);
    const { session } = replica('ana', EDITORS, { initialMarkdown: text });
    session.applyLocalEdit(1_000_000, 1, 'Ω');
    expect(session.markdown.length).toBe(2_000_000);
    expect(session.markdown.slice(999_999, 1_000_002)).toBe('jΩb');
    const state = session.exportState();
    expect(state.initialMarkdown).toBe(text);
    expect(state.operations).toHaveLength(2);
    expect(() => session.applyLocalEdit(0, 0, 'x')).toThrow('Edit exceeds the document limit');
  });
});
