// Test-only page: the reader and the editor wired as the application wires
// them, with the shell's document text kept in one variable.
import {
  createLightReader,
  createReaderEditorController,
  focusEditor,
  loadEditorModule,
  type EditIntent,
  type EditorController,
} from '../../../web/editor';
import { setInterfaceLanguage } from '../../../web/i18n';

const shell = { text: '', flashes: [] as string[], activations: 0 };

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
  loadEditor: async () =>
    (await loadEditorModule()).createEditorController({
      onChange: (text) => (shell.text = text),
      onFidelityIssue: (message) => shell.flashes.push(message),
    }),
  focusEditor,
  preloadEditor: loadEditorModule,
  onActivated: () => (shell.activations += 1),
});

Object.assign(window, {
  editorFixture: {
    shell,
    controller,
    setInterfaceLanguage,
    async open(text: string) {
      shell.text = text;
      await controller.load(text);
    },
  },
});
document.body.dataset.ready = 'true';
