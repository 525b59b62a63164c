// What the host object needs of the shell's command transport.

/** One backend event as the shell delivers it; members pass only `payload` on. */
export interface ShellEvent {
  event: string;
  id: number;
  payload: unknown;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostTransport {
  /** Sends a command (or "plugin:<service>|<operation>"); rejects with the backend's message text. */
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  /** Listens for a backend event on every target; resolves with the unlisten function. */
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
}
