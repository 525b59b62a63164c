// The source surface: CodeMirror over the whole document text.
import { Compartment, EditorState, Transaction } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { bindAttribute } from '../../i18n';
import { logFailure } from '../../core/report';
import { loadSourceLanguage, sourceLanguage } from './source-language';
import { sourceSetup } from './source-setup';

/** How long after the last typed change the whole text is reported. */
export const SOURCE_REPORT_MS = 200;

export interface SourceViewOptions {
  editable: boolean;
  /** Called at the first typed change after each report, before the text is reported. */
  onPendingChange: () => void;
  /**
   * The whole text, once changes pause for SOURCE_REPORT_MS, at `flush`, and
   * at once after a change marked `Transaction.remote`. Copying a long text
   * on every key would cost more than the key itself.
   */
  onText: (text: string) => void;
}

export interface SourceView {
  view: EditorView;
  /** Holds the editable setting, switched for the reading view. */
  editable: Compartment;
  /** Reports a change not yet reported, at once. Destroying the view drops it instead. */
  flush(): void;
}

export function createSourceView(parent: HTMLElement, text: string, options: SourceViewOptions): SourceView {
  const editable = new Compartment();
  // Plain text, editable at once, until the Markdown language is in.
  const language = new Compartment();
  let pending = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const report = () => {
    clearTimeout(timer);
    if (!pending) return;
    pending = false;
    options.onText(view.state.doc.toString());
  };
  const changeReport = ViewPlugin.define(() => ({
    update(update) {
      if (!update.docChanged) return;
      // A text put in from outside is reported at once, with any typed change before it.
      if (update.transactions.some((tr) => tr.annotation(Transaction.remote))) {
        pending = true;
        report();
        return;
      }
      if (!pending) {
        pending = true;
        options.onPendingChange();
      }
      clearTimeout(timer);
      timer = setTimeout(report, SOURCE_REPORT_MS);
    },
    destroy() {
      clearTimeout(timer);
      pending = false;
    },
  }));
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [sourceSetup(), language.of(sourceLanguage() ?? []), editable.of(EditorView.editable.of(options.editable)), changeReport],
    }),
  });
  if (!sourceLanguage()) {
    loadSourceLanguage(true).then((markdown) => view.dispatch({ effects: language.reconfigure(markdown) }), logFailure('Loading the Markdown language'));
  }
  bindAttribute(view.contentDOM, 'aria-label', 'compose.source');
  return { view, editable, flush: report };
}

export function setSourceEditable(source: SourceView, on: boolean): void {
  source.view.dispatch({ effects: source.editable.reconfigure(EditorView.editable.of(on)) });
}

/** Selects anchor…head, scrolls the anchor to the vertical centre. */
export function selectInSource(source: SourceView, anchor: number, head = anchor): void {
  source.view.dispatch({ selection: { anchor, head }, effects: EditorView.scrollIntoView(anchor, { y: 'center' }) });
}
