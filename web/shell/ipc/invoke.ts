import { internals, type InvokeArgs, type InvokeOptions } from './internals';

/**
 * Sends one command to the backend: an application command by its snake_case
 * name, or a shell service as "plugin:<service>|<operation>". Resolves with
 * the decoded JSON result (a Uint8Array for file reads); rejects with the
 * backend's message text itself, a string. A command without arguments is
 * sent an empty object.
 */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  return internals().invoke(command, args, options) as Promise<T>;
}
