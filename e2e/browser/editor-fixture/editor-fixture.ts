// Test-only page: the reader and the editor wired as the application wires
// them, with the shell's document text kept in one variable. With
// `?collaboration` in its address the page also has the collaboration panel.
import {
  createLightReader,
  createReaderEditorController,
  focusEditor,
  loadEditorModule,
  type EditIntent,
  type EditorController,
} from '../../../web/editor';
import { setInterfaceLanguage } from '../../../web/i18n';
import { highlightMatches } from '../../../web/shell/find/highlight-search';

const shell = { text: '', flashes: [] as string[], notices: [] as string[], activations: 0 };
const changeListeners: ((text: string) => void)[] = [];

// eslint-disable-next-line prefer-const -- the reader factory needs the controller made below.
let controller: ReturnType<typeof createReaderEditorController<EditorController>>;

const createReader = () =>
  createLightReader({
    onEditIntent: async (intent: EditIntent) => {
      await controller.requestEditing(intent);
      return true;
    },
  });

controller = createReaderEditorController<EditorController>({
  reader: createReader(),
  createReader,
  currentMarkdown: () => shell.text,
  loadEditor: async (wanted) =>
    (await loadEditorModule(wanted)).createEditorController({
      onChange: (text) => {
        shell.text = text;
        for (const listener of changeListeners) listener(text);
      },
      onFidelityIssue: (message) => shell.flashes.push(message),
      onVisualRefused: (key) => shell.notices.push(key),
      // Stands in for storing beside the document: the source names what was stored.
      uploadImage: async (file) => `assets/${file.name}-${file.type}-${(await file.arrayBuffer()).byteLength}`,
    }),
  focusEditor,
  onActivated: () => (shell.activations += 1),
});

const editorFixture = {
  shell,
  controller,
  setInterfaceLanguage,
  /** Marks the matches of `query` in the shown document, as the find bar does, and shows the first. */
  find: (query: string) => highlightMatches(query),
  /** Calls `listener` with the editor's text after each of its changes. */
  onChange(listener: (text: string) => void) {
    changeListeners.push(listener);
  },
  async open(text: string) {
    shell.text = text;
    await controller.load(text);
  },
};
export type EditorFixture = typeof editorFixture;

Object.assign(window, { editorFixture });
if (new URLSearchParams(location.search).has('collaboration')) {
  const { addCollaborationPanel } = await import('./collaboration');
  Object.assign(window, { collaborationFixture: await addCollaborationPanel(editorFixture) });
}
document.body.dataset.ready = 'true';
