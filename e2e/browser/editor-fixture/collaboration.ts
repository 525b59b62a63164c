// The collaboration panel on the editor test page, wired as the application
// wires it: every change of the text is shared, and a remote text goes into
// the editor in place while nothing is shared back.
import { createCollaborationPanel } from '../../../web/collaboration/panel/collaboration-panel';
import { initInterfaceLanguage } from '../../../web/i18n';
import { selectionInCodePoints } from '../../../web/shell/start/collaboration';
import type { EditorFixture } from './editor-fixture';

export async function addCollaborationPanel(editor: EditorFixture) {
  const { controller } = editor;
  const shell = { identity: 1, documentId: 'document-fixture', statuses: [] as string[] };
  let applyingRemote = false;

  await initInterfaceLanguage({ storedLocale: 'en', languages: ['en'], search: '', cookie: '', browser: true, persist: async () => undefined });

  const panel = await createCollaborationPanel({
    getMarkdown: () => controller.getMarkdown(),
    getDocumentIdentity: () => shell.identity,
    getDocumentId: () => shell.documentId,
    getSelection: () => selectionInCodePoints(controller.getMarkdown(), controller.getSourceSelection()),
    onRemoteMarkdown: async (markdown) => {
      if (markdown === controller.getMarkdown()) return;
      applyingRemote = true;
      try {
        await controller.replaceInPlace(markdown);
        editor.shell.text = markdown;
      } finally {
        applyingRemote = false;
      }
    },
    onStatus: (text) => shell.statuses.push(text),
  });
  editor.onChange((text) => {
    if (!applyingRemote) panel.pushLocalMarkdown(text);
  });

  return {
    shell,
    controller,
    panel,
    /** Shows `text`; in the editor unless `read`, when the reader keeps showing it. */
    async open(text: string, { read = false }: { read?: boolean } = {}) {
      await editor.open(text);
      if (!read) await controller.requestEditing(null);
    },
  };
}
