// The rows of the comment and suggestion lists, kept by item id. Every change
// of the text moves the items' ranges, so the lists are drawn again on every
// keystroke of a peer: a row that exists already keeps its elements and only
// the texts and buttons that differ are written, which keeps a redraw of
// hundreds of items within a frame or two.
import { lookupMessage } from '../../i18n';

export interface ItemAction {
  /** Catalog key of the button's label. */
  key: string;
  focusId: string;
  act: () => void;
}

export interface ItemRow {
  id: string;
  text: string;
  meta: string;
  actions: ItemAction[];
}

interface DrawnRow {
  row: HTMLLIElement;
  text: HTMLParagraphElement;
  meta: HTMLElement;
  buttons: HTMLElement;
  /** The focus ids and labels of the buttons shown, in order. */
  shown: string;
  actions: ItemAction[];
}

export interface ItemRows {
  /** Shows `items` in this order; with none, one row of the text `emptyKey`. */
  draw(items: readonly ItemRow[], emptyKey: string): void;
  clear(): void;
}

export function createItemRows(list: HTMLElement): ItemRows {
  let drawn = new Map<string, DrawnRow>();

  function make(): DrawnRow {
    const row = document.createElement('li');
    const text = document.createElement('p');
    const meta = document.createElement('small');
    const buttons = document.createElement('div');
    buttons.className = 'collab-actions';
    row.append(text, meta);
    return { row, text, meta, buttons, shown: '', actions: [] };
  }

  function update(entry: DrawnRow, item: ItemRow): void {
    if (entry.text.textContent !== item.text) entry.text.textContent = item.text;
    if (entry.meta.textContent !== item.meta) entry.meta.textContent = item.meta;
    // A button acts through the row's current actions, so one kept across redraws acts as drawn last.
    entry.actions = item.actions;
    const shown = item.actions.map((action) => `${action.focusId}\n${lookupMessage(action.key)}`).join('\n');
    if (shown === entry.shown) return;
    entry.shown = shown;
    entry.buttons.replaceChildren(
      ...item.actions.map((action, index) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.focusId = action.focusId;
        button.textContent = lookupMessage(action.key);
        button.addEventListener('click', () => entry.actions[index]?.act());
        return button;
      }),
    );
    if (item.actions.length === 0) entry.buttons.remove();
    else if (entry.buttons.parentNode !== entry.row) entry.row.append(entry.buttons);
  }

  return {
    draw(items, emptyKey) {
      const next = new Map<string, DrawnRow>();
      for (const item of items) {
        const entry = drawn.get(item.id) ?? make();
        update(entry, item);
        next.set(item.id, entry);
      }
      drawn = next;
      if (items.length === 0) {
        const empty = document.createElement('li');
        empty.className = 'collab-empty';
        empty.textContent = lookupMessage(emptyKey);
        list.replaceChildren(empty);
        return;
      }
      // Rows already in place stay where they are: only what moved or is new is inserted.
      let at: ChildNode | null = list.firstChild;
      for (const { row } of next.values()) {
        if (at === row) at = row.nextSibling;
        else list.insertBefore(row, at);
      }
      while (at) {
        const after: ChildNode | null = at.nextSibling;
        at.remove();
        at = after;
      }
    },
    clear() {
      drawn = new Map();
      list.replaceChildren();
    },
  };
}
