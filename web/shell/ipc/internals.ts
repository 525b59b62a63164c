// The internals object that the desktop shell injects into the program's
// top-level pages. It holds the per-launch invoke key; nothing else on the
// page sees that key.

export interface InvokeOptions {
  /** Request headers; the file writes carry their path in "path". */
  headers?: Record<string, string>;
}

/** Arguments: an object of camelCase keys, or raw bytes for a file write. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface ShellInternals {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (data: never) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, data: unknown): void;
}

declare global {
  interface Window {
    __BRINDLEMAR_INTERNALS__?: ShellInternals;
  }
}

/** The internals object; throws outside the desktop program's own pages. */
export function internals(): ShellInternals {
  const found = (globalThis as { __BRINDLEMAR_INTERNALS__?: ShellInternals }).__BRINDLEMAR_INTERNALS__;
  if (!found) throw new Error('The desktop shell is not available in this page');
  return found;
}
