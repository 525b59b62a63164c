// Holds the visual document read-only at the one place every change passes:
// the editor's transactions. Whatever made a change (typing, a formatting
// command, paste, drop, undo and redo, a picture upload), the user's changes
// are kept in the undo history and are refused while a reason is given;
// changes the program puts in itself (a document loading, a collaborator's
// text) are kept out of the history and still go in.
import { Plugin } from '@milkdown/kit/prose/state';

/**
 * A plugin refusing the user's changes while `reason` answers a message key;
 * `onRefused` hears that key once for each change refused.
 */
export function readOnlyGuard(reason: () => string | null, onRefused: (messageKey: string) => void): Plugin {
  return new Plugin({
    filterTransaction(tr) {
      const why = reason();
      if (why === null || !tr.docChanged || tr.getMeta('addToHistory') === false) return true;
      onRefused(why);
      return false;
    },
  });
}
