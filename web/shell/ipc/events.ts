import { internals } from './internals';
import { logFailure } from '../../core/report';
import { invoke } from './invoke';

/** One backend event as the shell delivers it. */
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

/**
 * Listens for a backend event on every target. Resolves with the function
 * that stops listening; a handler receives {event, id, payload}. Events sent
 * before the listener exists are not replayed.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const shell = internals();
  const callback = shell.transformCallback(handler as (data: never) => void);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callback });
  } catch (error) {
    shell.unregisterCallback(callback);
    throw error;
  }
  return () => unlisten(event, eventId, callback);
}

/** Removes one listener; the page's callback goes first, so no late event runs it. */
export function unlisten(event: string, eventId: number, callback: number): void {
  internals().unregisterCallback(callback);
  void invoke('plugin:event|unlisten', { event, eventId }).catch(logFailure(`Removing the "${event}" listener`));
}
