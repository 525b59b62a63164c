// The keys that step through an editing history, named as the input events
// of the menu's Undo and Redo name them.

/** The history step a key asks for: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac). */
export function historyKey(event: KeyboardEvent): 'historyUndo' | 'historyRedo' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === 'z') return event.shiftKey ? 'historyRedo' : 'historyUndo';
  return key === 'y' && !event.shiftKey ? 'historyRedo' : null;
}
