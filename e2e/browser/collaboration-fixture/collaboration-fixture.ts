// Test-only page: the editor and the collaboration panel wired as the
// application wires them: every change of the text is shared, and a remote
// text goes into the editor in place while nothing is shared back.
import { createCollaborationPanel } from '../../../web/collaboration/panel/collaboration-panel';
import { createLightReader, createReaderEditorController, focusEditor, loadEditorModule, type EditIntent, type EditorController } from '../../../web/editor';
import { initInterfaceLanguage } from '../../../web/i18n';

const shell = { text: '', identity: 1, documentId: 'document-fixture', statuses: [] as string[] };
let applyingRemote = false;

// eslint-disable-next-line prefer-const -- the reader factory needs the controller made below.
let controller: ReturnType<typeof createReaderEditorController<EditorController>>;
const createReader = () =>
  createLightReader({
    onEditIntent: async (intent: EditIntent) => {
      await controller.requestEditing(intent);
      return true;
    },
  });

await initInterfaceLanguage({ storedLocale: 'en', languages: ['en'], search: '', cookie: '', browser: true, persist: async () => undefined });

const panel = await createCollaborationPanel({
  getMarkdown: () => controller.getMarkdown(),
  getDocumentIdentity: () => shell.identity,
  getDocumentId: () => shell.documentId,
  onRemoteMarkdown: async (markdown) => {
    if (markdown === controller.getMarkdown()) return;
    applyingRemote = true;
    try {
      await controller.replaceInPlace(markdown);
      shell.text = markdown;
    } finally {
      applyingRemote = false;
    }
  },
  onStatus: (text) => shell.statuses.push(text),
});

controller = createReaderEditorController<EditorController>({
  reader: createReader(),
  createReader,
  currentMarkdown: () => shell.text,
  loadEditor: async () =>
    (await loadEditorModule()).createEditorController({
      onChange: (text) => {
        shell.text = text;
        if (!applyingRemote) panel.pushLocalMarkdown(text);
      },
    }),
  focusEditor,
  preloadEditor: loadEditorModule,
});

Object.assign(window, {
  collaborationFixture: {
    shell,
    controller,
    panel,
    async open(text: string) {
      shell.text = text;
      await controller.load(text);
      await controller.requestEditing(null);
    },
  },
});
document.body.dataset.ready = 'true';
