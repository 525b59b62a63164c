// What the panel's status line says: a message key with its values and a
// tone. Texts that come from elsewhere (an error's message) travel through the
// `publishing.literal` key so the line can still be rendered again.
import { lookupMessage, type BindingValues } from '../../i18n';

export type StatusTone = 'neutral' | 'success' | 'error';

export interface StatusText {
  key: string;
  values?: BindingValues;
  tone: StatusTone;
  /** A text from elsewhere shown under the line, as it came (an error's raw message). */
  detail?: string;
}

export const literal = (text: string, tone: StatusTone): StatusText => ({ key: 'publishing.literal', values: { text }, tone });

/** An error's own message, else `publishing.failed`. */
export function errorStatus(error: unknown): StatusText {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message ? literal(message, 'error') : { key: 'publishing.failed', tone: 'error' };
}

const messageOf = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * The status for an action's result: a cancelled result is neutral, a
 * failed one an error with its own message, anything else a success with
 * the action's text.
 */
export function resultStatus(result: unknown, success: Omit<StatusText, 'tone'>): StatusText {
  const record = (result && typeof result === 'object' ? result : {}) as Record<string, unknown>;
  if (record.cancelled || record.status === 'cancelled') return { key: 'publishing.cancelled', tone: 'neutral' };
  if (result === false || record.ok === false || record.status === 'error') {
    const text = messageOf(record.message) || messageOf(record.error);
    return text ? literal(text, 'error') : { key: 'publishing.failed', tone: 'error' };
  }
  return { ...success, tone: 'success' };
}

/** The status after an engine install, by its outcome and the engine found afterwards. */
export function installOutcomeStatus(outcome: unknown, engineAvailable: boolean): StatusText {
  const record = (outcome && typeof outcome === 'object' ? outcome : {}) as Record<string, unknown>;
  if (record.outcome === 'installed' && engineAvailable) return { key: 'publishing.engineReady', tone: 'success' };
  if (record.outcome === 'cancelled') return { key: 'publishing.setupPaused', tone: 'neutral' };
  const message = record.outcome === 'installed' ? '' : messageOf(record.message);
  if (record.reason === 'offline') return { key: 'publishing.engineOffline', tone: 'error', ...(message ? { detail: message } : {}) };
  return {
    key: 'publishing.operationFailed',
    values: () => ({ detail: message || lookupMessage('publishing.setupIncomplete') }),
    tone: 'error',
  };
}
