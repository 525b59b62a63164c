// How the pictures the library's uploader stores (dropped or pasted picture
// files) go into the document. A picture the program could not store beside
// the document goes in as nothing: the uploader answers an empty address for
// it (the user is told why), and the library would otherwise put an empty
// picture in its place, written to the file as `![]()`. A picture put into
// the text of a paragraph stays in that text: the library makes every stored
// picture a block of its own, which would split the paragraph, and the
// second half would be written beginning with `&#x20;` where its text began
// with a space.
import { editorViewCtx } from '@milkdown/kit/core';
import type { Ctx } from '@milkdown/kit/ctx';
import { uploadConfig } from '@milkdown/kit/plugin/upload';
import { Fragment, type Node, type NodeType, type ResolvedPos } from '@milkdown/kit/prose/model';

const stored = (picture: Node) => picture.attrs.src !== '';

/** Whether `place` lies inside a text block's text, with text on both sides, where an inline picture may stand. */
function insideText(place: ResolvedPos, inline: NodeType): boolean {
  const { parent, parentOffset } = place;
  return parent.isTextblock && parentOffset > 0 && parentOffset < parent.content.size && parent.canReplaceWith(place.index(), place.index(), inline);
}

/** Editor setting: the uploader's pictures without an address are dropped; those put inside text go in inline. */
export function placeUploadedPictures(ctx: Ctx): void {
  ctx.update(uploadConfig.key, (config) => ({
    ...config,
    uploader: async (files, schema, uploadCtx, position) => {
      // Read before the upload: the picture goes where the drop or the caret was then.
      const inline = schema.nodes.image;
      const inText = !!inline && insideText(uploadCtx.get(editorViewCtx).state.doc.resolve(position), inline);
      const pictures = await config.uploader(files, schema, uploadCtx, position);
      const list = (pictures instanceof Fragment ? pictures.content : Array.isArray(pictures) ? pictures : [pictures]).filter(stored);
      return inText ? list.map((picture) => (picture.isInline ? picture : inline.create({ src: picture.attrs.src }))) : list;
    },
  }));
}
