// The editor's parser of Markdown, turning each syntax tree node into the
// editor's document with the node and mark types listed once: the library's
// own parser lists all the schema's types anew for every tree node it looks
// up, which on a long document was a good part of making its document.
import { ParserReady, editorStateTimerCtx, parserCtx, remarkCtx, schemaCtx } from '@milkdown/kit/core';
import { parserMatchError } from '@milkdown/kit/exception';
import type { MarkType, NodeType, Schema } from '@milkdown/kit/prose/model';
import { ParserState, type MarkSchema, type MarkdownNode, type NodeSchema, type Parser, type RemarkParser } from '@milkdown/kit/transformer';
import { addTimer } from '@milkdown/kit/utils';

type Parsed = (NodeType | MarkType) & { spec: NodeSchema | MarkSchema };

class QuickParserState extends ParserState {
  constructor(schema: Schema) {
    super(schema);
    // Looked through in the library's order: the nodes, then the marks, a mark taking the place of a node of its name.
    const types = Object.values({ ...schema.nodes, ...schema.marks }) as Parsed[];
    this.next = (nodes: MarkdownNode | MarkdownNode[] = []) => {
      for (const node of [nodes].flat()) {
        const type = types.find((candidate) => candidate.spec.parseMarkdown.match(node));
        if (!type) throw parserMatchError(node);
        // A node type goes to a node runner, a mark type to a mark runner.
        type.spec.parseMarkdown.runner(this, node, type as never);
      }
      return this;
    };
  }
}

/** A parser of `remark`'s Markdown into documents of `schema`, giving what the library's parser gives. */
export function quickParser(schema: Schema, remark: RemarkParser): Parser {
  const state = new QuickParserState(schema);
  return (text) => {
    state.run(remark, text);
    return state.toDoc();
  };
}

/** The editor plugin that puts `quickParser` in place of the library's parser before the editor's state is made. */
export const useQuickParser = addTimer(async (ctx) => {
  await ctx.wait(ParserReady);
  ctx.set(parserCtx, quickParser(ctx.get(schemaCtx), ctx.get(remarkCtx)));
}, editorStateTimerCtx);
