// The source surface: CodeMirror over the whole document text.
import { undo, undoDepth } from '@codemirror/commands';
import { Compartment, EditorState, Transaction, type Annotation, type Extension } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { bindAttribute } from '../../i18n';
import { logFailure } from '../../core/report';
import { normalizedIndex, normalizeLineBreaks, withLineBreaksOf } from '../../core';
import { findChangedRange } from '../fidelity/visual-edit';
import { loadSourceLanguage, sourceLanguage } from './source-language';
import { sourceSetup } from './source-setup';

/** How long after the last typed change the whole text is reported. */
export const SOURCE_REPORT_MS = 200;

export interface SourceViewOptions {
  /** Whether the user may change the text; while not, only changes marked `Transaction.remote` go in. */
  editable: boolean;
  /** Hears of each change refused while the view is not editable (a change made in code but not from outside). */
  onRefused?: () => void;
  /** Called at the first typed change after each report, before the text is reported. */
  onPendingChange: () => void;
  /**
   * The whole text, with the line breaks it was given in, once changes pause
   * for SOURCE_REPORT_MS, at `flush`, and at once after a change marked
   * `Transaction.remote`. Copying a long text on every key would cost more
   * than the key itself.
   */
  onText: (text: string) => void;
  /**
   * Shows the text without the Markdown language: its parse of a paragraph
   * runs in one piece, and one of many thousand brackets held the page for seconds.
   */
  plain?: boolean;
}

export interface SourceView {
  view: EditorView;
  /** Holds the editable setting and the filter that goes with it. */
  editable: Compartment;
  /** The editable setting for `on`: a view the user may not change takes only changes put in from outside. */
  editing(on: boolean): Extension;
  /** Reports a change not yet reported, at once. Destroying the view drops it instead. */
  flush(): void;
  /** The whole text, with the line breaks it was given in (new ones in its usual ending). */
  text(): string;
  /** Makes `next` the whole text by one change of the differing span, carrying `annotation`. */
  replaceText(next: string, annotation: Annotation<unknown>): void;
  /** The editor position of an offset into `text()`: the editor counts a CR LF as one character. */
  positionOf(offset: number): number;
  /** The offset into `text()` of an editor position. */
  offsetOf(position: number): number;
  /** The texts its undo history could go back to, oldest first, ending in the text it shows. */
  undoTrail(): string[];
  /** How many steps its history holds to undo. */
  undoDepth(): number;
}

export function createSourceView(parent: HTMLElement, text: string, options: SourceViewOptions): SourceView {
  const editable = new Compartment();
  // Keys are kept out by the view and commands (undo included) by the read-only state; any
  // other change made in code is refused by the filter, unless it was put in from outside.
  const refuseUserChanges = [
    EditorState.readOnly.of(true),
    EditorState.changeFilter.of((tr) => {
      if (!tr.docChanged || tr.annotation(Transaction.remote)) return true;
      options.onRefused?.();
      return false;
    }),
  ];
  const editing = (on: boolean): Extension => [EditorView.editable.of(on), on ? [] : refuseUserChanges];
  // Plain text, editable at once, until the Markdown language is in.
  const language = new Compartment();
  let pending = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The editor splits lines at CR LF, CR and LF alike and gives them back as
  // LF: the text keeps its own line breaks outside what was changed.
  let written = text;
  const currentText = () => (written = withLineBreaksOf(written, view.state.doc.toString()));
  const report = () => {
    clearTimeout(timer);
    if (!pending) return;
    pending = false;
    options.onText(currentText());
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
      extensions: [sourceSetup(), language.of((!options.plain && sourceLanguage()) || []), editable.of(editing(options.editable)), changeReport],
    }),
  });
  if (!sourceLanguage() && !options.plain) {
    loadSourceLanguage(true).then((markdown) => view.dispatch({ effects: language.reconfigure(markdown) }), logFailure('Loading the Markdown language'));
  }
  bindAttribute(view.contentDOM, 'aria-label', 'compose.source');
  const replaceText = (next: string, annotation: Annotation<unknown>) => {
    const { start, end, replacement } = findChangedRange(view.state.doc.toString(), normalizeLineBreaks(next).text);
    written = next;
    if (start < end || replacement) view.dispatch({ changes: { from: start, to: end, insert: replacement }, annotations: annotation });
  };
  const positionOf = (offset: number) => normalizedIndex(currentText(), offset);
  const offsetOf = (position: number) => normalizeLineBreaks(currentText()).rawIndex(Math.min(position, view.state.doc.length));
  const undoTrail = () => {
    const trail = [currentText()];
    // Undone on copies of the state: the view keeps its text and its history.
    let state = view.state;
    while (undoDepth(state) > 0) {
      let next: EditorState | null = null;
      undo({ state, dispatch: (tr) => (next = tr.state) });
      if (!next) break;
      state = next;
      trail.unshift(withLineBreaksOf(written, state.doc.toString()));
    }
    return trail;
  };
  return { view, editable, editing, flush: report, text: currentText, replaceText, positionOf, offsetOf, undoTrail, undoDepth: () => undoDepth(view.state) };
}

export function setSourceEditable(source: SourceView, on: boolean): void {
  source.view.dispatch({ effects: source.editable.reconfigure(source.editing(on)) });
}

/** Selects anchor…head, scrolls the anchor to the vertical centre. */
export function selectInSource(source: SourceView, anchor: number, head = anchor): void {
  source.view.dispatch({ selection: { anchor, head }, effects: EditorView.scrollIntoView(anchor, { y: 'center' }) });
}
