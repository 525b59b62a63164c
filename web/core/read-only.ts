/**
 * A change asked of a text that is held read-only (a collaborator whose role
 * may not edit). `messageKey` is the interface message saying why; where the
 * user acted shows it.
 */
export class ReadOnlyError extends Error {
  constructor(readonly messageKey: string) {
    super(messageKey);
    this.name = 'ReadOnlyError';
  }
}
