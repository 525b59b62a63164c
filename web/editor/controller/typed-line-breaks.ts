// A line break inside a line's text (a code span written over two lines,
// "`make" then "test`") stays a line break when the editor reads typed text
// back from the page. The editor reads a changed line from the page with its
// line breaks turned into spaces, so a key typed near such a code span
// rewrote it: the break became a space, or the span ended at it and its
// last line became plain text. A line's text on the page is the editor's
// own (a soft line break outside code is a node of its own, not text), so
// reading it back as it stands changes nothing else.
import { schemaCtx } from '@milkdown/kit/core';
import { DOMParser, type ParseOptions } from '@milkdown/kit/prose/model';
import { Plugin } from '@milkdown/kit/prose/state';
import { $prose } from '@milkdown/kit/utils';

class LineBreaksKept extends DOMParser {
  override parse(dom: globalThis.Node, options: ParseOptions = {}) {
    const inLine = options.topNode?.isTextblock === true && options.preserveWhitespace === true;
    return super.parse(dom, inLine ? { ...options, preserveWhitespace: 'full' } : options);
  }
}

export const typedLineBreaks = $prose((ctx) => {
  const schema = ctx.get(schemaCtx);
  return new Plugin({ props: { domParser: new LineBreaksKept(schema, DOMParser.fromSchema(schema).rules) } });
});
