// Tab and Shift+Tab in a table go from cell to cell and never type into one.
// The editor library's table keys let Tab in the last cell fall through to
// its indent key, which typed four spaces into the cell (and the Markdown
// writer dropped them when the table was read back); Shift+Tab in the first
// cell fell through to the page, which took the focus out of the editor.
// Here Tab in the last cell adds a row, its cells aligned as their columns,
// and puts the caret in its first cell; Shift+Tab in the first cell stays.
import type { Ctx } from '@milkdown/kit/ctx';
import { addRowWithAlignment } from '@milkdown/kit/preset/gfm';
import { Selection, type Command } from '@milkdown/kit/prose/state';
import { goToNextCell, isInTable, selectedRect } from '@milkdown/kit/prose/tables';
import { $shortcut } from '@milkdown/kit/utils';

// Ahead of the library's table keys (100) and its indent key (50).
const PRIORITY = 150;

/** Adds a row under the table's last one and puts the caret in its first cell. */
function addLastRow(ctx: Ctx): Command {
  return (state, dispatch) => {
    if (dispatch) {
      const rect = selectedRect(state);
      const rowStart = rect.tableStart + rect.table.content.size;
      const tr = addRowWithAlignment(ctx, state.tr, rect, rect.map.height);
      const caret = Selection.findFrom(tr.doc.resolve(rowStart), 1, true);
      if (caret) tr.setSelection(caret);
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

function nextCell(ctx: Ctx): Command {
  return (state, dispatch) => isInTable(state) && (goToNextCell(1)(state, dispatch) || addLastRow(ctx)(state, dispatch));
}

const previousCell: Command = (state, dispatch) => isInTable(state) && (goToNextCell(-1)(state, dispatch) || true);

export const tableTab = $shortcut((ctx) => ({
  Tab: { key: 'Tab', priority: PRIORITY, onRun: () => nextCell(ctx) },
  'Shift-Tab': { key: 'Shift-Tab', priority: PRIORITY, onRun: () => previousCell },
}));
