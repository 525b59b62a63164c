// Plain text pasted as one line keeps the spaces at its ends. The editor
// library reads pasted text as Markdown, which drops them, so " more" pasted
// after a word was joined to the word.
import { editorViewOptionsCtx, parserCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import { Fragment, Slice } from '@milkdown/kit/prose/model';
import type { EditorView } from '@milkdown/kit/prose/view';

/** Takes a paste of one line of plain text with spaces at an end that reads as one paragraph; false leaves any other paste to the editor. */
function pasteKeepingEdges(ctx: Ctx, view: EditorView, event: ClipboardEvent): boolean {
  const data = event.clipboardData;
  const text = data?.getData('text/plain') ?? '';
  if (!data || data.getData('text/html') !== '' || text.includes('\n') || text.trim() === '' || text.trim() === text) return false;
  if (view.state.selection.$from.parent.type.spec.code) return false;
  const read = ctx.get(parserCtx)(text.trim());
  const paragraph = read.childCount === 1 ? read.firstChild : null;
  if (paragraph?.type.name !== 'paragraph') return false;
  const { schema } = view.state;
  const edge = (spaces: string) => (spaces === '' ? [] : [schema.text(spaces)]);
  const [lead, trail] = [/^\s*/.exec(text)![0], /\s*$/.exec(text)![0]];
  const inline = Fragment.from([...edge(lead), ...Array.from({ length: paragraph.childCount }, (_, index) => paragraph.child(index)), ...edge(trail)]);
  view.dispatch(view.state.tr.replaceSelection(new Slice(inline, 0, 0)).scrollIntoView());
  return true;
}

/** Editor setting, after every other that sets the view's paste handler: one-line text pastes keep their edge spaces. */
export function pastedTextEdges(ctx: Ctx): void {
  ctx.update(editorViewOptionsCtx, (options) => ({
    ...options,
    handlePaste: (view, event, slice) => options.handlePaste?.(view, event, slice) === true || pasteKeepingEdges(ctx, view, event),
  }));
}
