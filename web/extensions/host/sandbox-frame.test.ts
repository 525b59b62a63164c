import { afterEach, describe, expect, it } from 'vitest';
import { createSandboxFrame, sandboxFrameAddress } from './sandbox-frame';

afterEach(() => document.body.replaceChildren());

describe('createSandboxFrame', () => {
  it('appends a hidden frame that may run scripts and nothing more', () => {
    const frame = createSandboxFrame({ name: 'Word count' });
    expect(frame.parentElement).toBe(document.body);
    expect([frame.getAttribute('sandbox'), frame.getAttribute('referrerpolicy'), frame.title, frame.hidden]).toEqual([
      'allow-scripts',
      'no-referrer',
      'Word count extension sandbox',
      true,
    ]);
    expect(frame.src).toBe(new URL('plugin-sandbox.html', document.baseURI).href);
  });

  it('loads the program\'s own scheme on the desktop, and needs a document', () => {
    expect(sandboxFrameAddress(document, { __BRINDLEMAR_INTERNALS__: {} })).toBe('brindlemar-extension://localhost/sandbox');
    expect(() => createSandboxFrame({ name: 'x' }, null)).toThrow('A frame factory is required outside a browser');
  });
});
