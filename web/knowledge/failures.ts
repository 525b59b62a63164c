// Failures the panel shows: its own carry a code (the catalog key without the
// namespace) and the values of their text; anything else is shown as
// "Operation failed" with the failure's own message.
import { lookupMessage, type MessageValues } from '../i18n';

export class KnowledgeError extends Error {
  constructor(
    readonly code: string,
    readonly values: MessageValues = {},
  ) {
    super(lookupMessage(`knowledge.${code}`, values));
    this.name = 'KnowledgeError';
  }
}

/** The text a status line shows for `error`. */
export function failureText(error: unknown): string {
  if (error instanceof KnowledgeError) return lookupMessage(`knowledge.${error.code}`, error.values);
  const detail = error instanceof Error ? error.message : String(error);
  return lookupMessage('knowledge.operationFailed', { detail });
}
