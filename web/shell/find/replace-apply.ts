// The replace panel's apply hook: puts the changed Markdown into the editor
// as one undoable document change, keeping the view at the same relative
// place in the document.

export interface ReplaceApplyOptions {
  /** Puts the text into the reading and editing controller as one step of its undo history. */
  apply(markdown: string): Promise<unknown>;
  /** Takes the text into the document record (it becomes dirty and follows the save rules). */
  accept(markdown: string): void;
  /** The scrolling editor area (`#editor-wrap`). */
  scroller(): HTMLElement | null;
}

/** The hook for `createReplacePanel`'s `onApply`. */
export function createReplaceApply(options: ReplaceApplyOptions): (markdown: string) => Promise<boolean> {
  return async (markdown) => {
    const before = options.scroller();
    const range = before ? before.scrollHeight - before.clientHeight : 0;
    const position = before && range > 0 ? before.scrollTop / range : 0;
    await options.apply(markdown);
    options.accept(markdown);
    requestAnimationFrame(() => {
      const after = options.scroller();
      if (after) after.scrollTop = position * Math.max(0, after.scrollHeight - after.clientHeight);
    });
    return true;
  };
}
