import { hasShellInternals } from '../../core';

/** What the host needs of an extension's frame; an iframe element is one. */
export interface SandboxFrame {
  readonly contentWindow: MessageEventSource | null;
  addEventListener(type: 'load', listener: () => void, options?: { once?: boolean }): void;
  remove(): void;
}

/** The desktop program serves the sandbox page on its own scheme. */
export const DESKTOP_SANDBOX_ADDRESS = 'brindlemar-extension://localhost/sandbox';
/** The browser edition's copy of the page, beside the entry page. */
export const BROWSER_SANDBOX_PAGE = 'plugin-sandbox.html';

/** The address the sandbox frame loads in this edition. */
export function sandboxFrameAddress(doc: Document, scope: object = globalThis): string {
  return hasShellInternals(scope) ? DESKTOP_SANDBOX_ADDRESS : new URL(BROWSER_SANDBOX_PAGE, doc.baseURI).href;
}

/**
 * A hidden frame holding the sandbox page, appended to the document: scripts
 * run in it, but it has an origin of its own and may not submit forms, open
 * windows or navigate the page.
 */
export function createSandboxFrame(manifest: { readonly name: string }, doc: Document | null = globalThis.document ?? null): HTMLIFrameElement {
  if (!doc) throw new Error('A frame factory is required outside a browser');
  const frame = doc.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.title = `${manifest.name} extension sandbox`;
  frame.hidden = true;
  frame.src = sandboxFrameAddress(doc);
  (doc.body ?? doc.documentElement).append(frame);
  return frame;
}
