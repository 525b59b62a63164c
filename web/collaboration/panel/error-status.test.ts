import { expect, test } from 'vitest';
import english from '../messages/en.json';
import { errorStatus } from './error-status';

// Who the text speaks to: a change of the local user's own that cannot go out, or a peer's that did not come in.
test.each([
  ['Collaboration operation is too large for a transport frame', 'This change is too large to send over this connection. Make it in smaller parts.'],
  ['Collaboration state is too large to export', 'This session has reached its limit of changes. Stop and clear the session, then start a new one.'],
  ['Collaboration payload is too large', 'A peer sent a change too large for this connection. It was not applied; ask them to send it in smaller parts.'],
])('"%s" is shown as "%s"', (message, shown) => {
  expect((english as Record<string, string>)[errorStatus(new Error(message)).key]).toBe(shown);
});
