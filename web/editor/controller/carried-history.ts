// The undo history that spans both views. The showing view keeps its own
// history; a switch of view hands the texts of the old view's history over
// to this one, and once the showing view has nothing left to undo, undo goes
// on through them, text by text, and redo comes back the same way.

/** At most this many texts are kept from views that are gone. */
const KEPT_TEXTS = 100;

export interface CarriedHistory {
  /**
   * Takes the texts a view's history could undo to, oldest first, ending in
   * the text it shows as it goes: undo in the next view goes back through them.
   */
  carry(trail: readonly string[]): void;
  /** The text to show in place of `current` for one more undo, or null when none is left. */
  undo(current: string): string | null;
  /** The text an undo here replaced, while `current` is still the text it showed; else null, and nothing is left to redo. */
  redo(current: string): string | null;
  clear(): void;
}

export function createCarriedHistory(): CarriedHistory {
  let done: string[] = [];
  let undone: { text: string; shown: string }[] = [];
  return {
    carry(trail) {
      for (const text of trail) if (done.at(-1) !== text) done.push(text);
      // The last is the text the next view starts from, not a step back.
      done.pop();
      done = done.slice(-KEPT_TEXTS);
    },
    undo(current) {
      while (done.at(-1) === current) done.pop();
      const text = done.pop();
      if (text === undefined) return null;
      undone.push({ text: current, shown: text });
      return text;
    },
    redo(current) {
      const last = undone.pop();
      if (!last || last.shown !== current) {
        undone = [];
        return null;
      }
      done.push(current);
      return last.text;
    },
    clear() {
      done = [];
      undone = [];
    },
  };
}
