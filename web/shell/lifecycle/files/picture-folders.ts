// The desktop shows and embeds a document's local pictures only from the
// folders the page has open: the document's own folder and the library's
// roots (and files the user picked). The shell keeps that list for its
// picture gate; this keeps the shell's list in step before a picture is asked for.
import type { HostTransport } from '../../host/transport';

export interface PictureFolders {
  /** Resolves once the shell holds the folders open now; a repeated list is not sent again. */
  ensure(): Promise<void>;
}

export function createPictureFolders(transport: Pick<HostTransport, 'invoke'>, folders: () => Promise<string[]>): PictureFolders {
  let sent: { key: string; done: Promise<void> } | null = null;
  return {
    async ensure() {
      const list = [...new Set((await folders()).filter((folder) => folder.length > 0))];
      const key = JSON.stringify(list);
      if (sent?.key !== key) {
        const done = transport.invoke('plugin:fs|picture_folders', { folders: list }).then(() => undefined);
        sent = { key, done };
        // A failed update is tried again by the next picture.
        done.catch(() => {
          if (sent?.done === done) sent = null;
        });
      }
      return sent.done;
    },
  };
}
