// The source surface: CodeMirror over the whole document text.
import { markdown } from '@codemirror/lang-markdown';
import { Compartment, EditorState } from '@codemirror/state';
import { basicSetup, EditorView } from 'codemirror';
import { bindAttribute } from '../../i18n';

export interface SourceViewOptions {
  editable: boolean;
  onText: (text: string) => void;
}

export interface SourceView {
  view: EditorView;
  /** Holds the editable setting, switched for the reading view. */
  editable: Compartment;
}

export function createSourceView(parent: HTMLElement, text: string, options: SourceViewOptions): SourceView {
  const editable = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        basicSetup,
        markdown(),
        EditorView.lineWrapping,
        editable.of(EditorView.editable.of(options.editable)),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) options.onText(update.state.doc.toString());
        }),
      ],
    }),
  });
  bindAttribute(view.contentDOM, 'aria-label', 'compose.source');
  return { view, editable };
}

export function setSourceEditable(source: SourceView, on: boolean): void {
  source.view.dispatch({ effects: source.editable.reconfigure(EditorView.editable.of(on)) });
}

/** Selects anchor…head, scrolls the anchor to the vertical centre. */
export function selectInSource(source: SourceView, anchor: number, head = anchor): void {
  source.view.dispatch({ selection: { anchor, head }, effects: EditorView.scrollIntoView(anchor, { y: 'center' }) });
}
