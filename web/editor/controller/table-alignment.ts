// A table column that names no alignment keeps naming none through a paste.
// The library draws such a cell as aligned left and reads a cell drawn
// without an alignment as aligned left too, so a pasted Markdown table (made
// into page markup and read back) came out with `:-` where the text had `-`.
import type { Ctx } from '@milkdown/kit/ctx';
import { tableCellSchema, tableHeaderSchema } from '@milkdown/kit/preset/gfm';
import type { NodeSpec } from '@milkdown/kit/prose/model';

type DomOutput = [string, Record<string, unknown>, ...unknown[]];

function keepingNoAlignment<Spec extends NodeSpec>(spec: Spec): Spec {
  return {
    ...spec,
    parseDOM: spec.parseDOM?.map((rule) => ({
      ...rule,
      getAttrs: (dom: HTMLElement) => {
        const attrs = typeof rule.getAttrs === 'function' ? rule.getAttrs(dom) : (rule.attrs ?? {});
        return attrs === false || attrs === null ? attrs : { ...attrs, alignment: dom.style.textAlign || null };
      },
    })),
    toDOM: (node) => {
      const [tag, attrs, ...content] = spec.toDOM!(node) as DomOutput;
      if (node.attrs.alignment) return [tag, attrs, ...content] as DomOutput;
      const { style: _drawnLeft, ...rest } = attrs;
      return [tag, rest, ...content] as DomOutput;
    },
  };
}

/** Makes the visual editor's table cells keep a column without alignment as such when pasted or copied. */
export function keepTableAlignment(ctx: Ctx): void {
  for (const schema of [tableCellSchema, tableHeaderSchema]) {
    ctx.update(schema.key, (build) => (inner) => keepingNoAlignment(build(inner)));
  }
}
