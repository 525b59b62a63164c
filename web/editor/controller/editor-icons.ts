// Icons of the visual editor's labelled buttons, from the same symbol set the editor library
// draws its other buttons with. They take the text colour and the library's button size.
import add from '@material-symbols/svg-400/outlined/add.svg?raw';
import caption from '@material-symbols/svg-400/outlined/comment.svg?raw';
import confirm from '@material-symbols/svg-400/outlined/check.svg?raw';
import copy from '@material-symbols/svg-400/outlined/content_copy.svg?raw';
import remove from '@material-symbols/svg-400/outlined/remove.svg?raw';
import deleteIcon from '@material-symbols/svg-400/outlined/delete.svg?raw';
import dragHandle from '@material-symbols/svg-400/outlined/drag_indicator.svg?raw';
import edit from '@material-symbols/svg-400/outlined/edit.svg?raw';
import alignCenter from '@material-symbols/svg-400/outlined/format_align_center.svg?raw';
import alignLeft from '@material-symbols/svg-400/outlined/format_align_left.svg?raw';
import alignRight from '@material-symbols/svg-400/outlined/format_align_right.svg?raw';

/** Sizes the symbol to 24 px and paints it in the current text colour. */
const sized = (svg: string) =>
  svg.replace(/ width="\d+" height="\d+"/, ' width="24" height="24" fill="currentColor"');

const SOURCES = { add, caption, confirm, copy, remove, delete: deleteIcon, dragHandle, edit, alignCenter, alignLeft, alignRight };

export type EditorIcon = keyof typeof SOURCES;

export const EDITOR_ICONS = Object.fromEntries(
  Object.entries(SOURCES).map(([name, svg]) => [name, sized(svg)]),
) as Record<EditorIcon, string>;
