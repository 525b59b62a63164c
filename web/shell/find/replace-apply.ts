// The replace panel's apply hook: loads the changed Markdown into the editor
// as an ordinary document change, keeping the reader at the same relative
// place in the document.

export interface ReplaceApplyOptions {
  /** Loads the text into the reading and editing controller. */
  load(markdown: string): Promise<unknown>;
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
    await options.load(markdown);
    options.accept(markdown);
    requestAnimationFrame(() => {
      const after = options.scroller();
      if (after) after.scrollTop = position * Math.max(0, after.scrollHeight - after.clientHeight);
    });
    return true;
  };
}
