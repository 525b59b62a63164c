// "- ", "* " or "+ " typed at the start of a paragraph begins a bullet list of
// its own, also right after a list. The editor library's rule put the new item
// at the end of the list before it, so a list begun anew after leaving a list
// (a task list after a bullet list, say) showed and was written as one list.
// Two adjacent lists are kept apart on writing by their markers (list-markers.ts).
import { bulletListSchema } from '@milkdown/kit/preset/commonmark';
import { wrappingInputRule } from '@milkdown/kit/prose/inputrules';
import { $inputRule } from '@milkdown/kit/utils';

export const bulletListStart = $inputRule((ctx) => wrappingInputRule(/^\s*([-+*])\s$/, bulletListSchema.type(ctx), null, () => false));
