// A picture the program could not store beside the document goes into it as
// nothing. The uploader answers an empty address for such a picture (the
// user is told why), and the editor library would otherwise put an empty
// picture in its place, written to the file as `![]()`.
import type { Ctx } from '@milkdown/kit/ctx';
import { uploadConfig } from '@milkdown/kit/plugin/upload';
import { Fragment, type Node } from '@milkdown/kit/prose/model';

const stored = (picture: Node) => picture.attrs.src !== '';

/** Editor setting: the uploader's pictures without an address are dropped. */
export function skipUnstoredPictures(ctx: Ctx): void {
  ctx.update(uploadConfig.key, (config) => ({
    ...config,
    uploader: async (files, schema, uploadCtx, position) => {
      const pictures = await config.uploader(files, schema, uploadCtx, position);
      const list = pictures instanceof Fragment ? pictures.content : Array.isArray(pictures) ? pictures : [pictures];
      return list.filter(stored);
    },
  }));
}
