import { internals, type InvokeArgs, type InvokeOptions } from './internals';

/**
 * `value` with every string (keys included) made well-formed: a lone
 * surrogate becomes U+FFFD. The backend reads arguments as UTF-8 JSON, where
 * a lone surrogate is a parse error that would fail the whole call (a save
 * would never succeed again); bytes pass unchanged.
 */
function wellFormed(value: unknown): unknown {
  if (typeof value === 'string') return value.toWellFormed();
  if (Array.isArray(value)) return value.map(wellFormed);
  if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value) || value instanceof ArrayBuffer) return value;
  const copy: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) copy[key.toWellFormed()] = wellFormed(item);
  return copy;
}

/**
 * Sends one command to the backend: an application command by its snake_case
 * name, or a shell service as "plugin:<service>|<operation>". Resolves with
 * the decoded JSON result (a Uint8Array for file reads); rejects with the
 * backend's message text itself, a string. A command without arguments is
 * sent an empty object. Text in the arguments and headers is sent well-formed.
 */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  return internals().invoke(command, wellFormed(args) as InvokeArgs, wellFormed(options) as InvokeOptions) as Promise<T>;
}
