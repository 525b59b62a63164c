// Emphasis within emphasis of its kind is read as CommonMark reads it: in
// `*foo **bar *baz* bim** bop*` the inner emphasis ends and the outer one
// goes on to " bop". The editor holds one mark of a kind per character, and
// closing the inner one closed the outer one too: the view showed " bop"
// plain, and typing there was judged against that.
import type { $MarkSchema } from '@milkdown/kit/utils';
import { emphasisSchema, strongSchema } from '@milkdown/kit/preset/commonmark';

/** `schema` with the mark, read within itself, left to the outer one. */
function nestable<Id extends string>(schema: $MarkSchema<Id>) {
  return schema.extendSchema((previous) => (ctx) => {
    const base = previous(ctx);
    let depth = 0;
    return {
      ...base,
      parseMarkdown: {
        match: base.parseMarkdown.match,
        runner: (state, node, type) => {
          if (depth > 0) {
            state.next(node.children);
            return;
          }
          depth += 1;
          try {
            base.parseMarkdown.runner(state, node, type);
          } finally {
            depth -= 1;
          }
        },
      },
    };
  });
}

export const nestedEmphasis = [...nestable(emphasisSchema), ...nestable(strongSchema)];
