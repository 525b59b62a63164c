// Document views: the light reader shown first, the editor controller that
// replaces it on the first edit (loaded on demand with its libraries), the
// write-back fidelity guard, the change review, statistics and wide content.
import { afterNextFrame } from '../core/idle-moment';

export {
  /**
   * The reader/editor controller: one object with the editor controller's operations whether the
   * reader or the editor shows. Throws "A reader is required", "An editor loader is required" or
   * "A Markdown getter is required" at creation. In reading mode `requestEditing` resolves null.
   */
  createReaderEditorController,
  type ReaderEditorController,
  type ReaderEditorControllerOptions,
  type EditorSurface,
  type EditorWanted,
} from './reader/reader-editor-controller';

export {
  /**
   * The light reader on `#editor` (and `#source-editor`, which it hides). Renders without the editor
   * libraries; edit attempts go to `onEditIntent`, queued while a hand-over runs. Throws
   * "Reader roots are unavailable" when a root is missing. Diagram failures never fail `load`.
   */
  createLightReader,
  type LightReader,
  type LightReaderOptions,
} from './reader/light-reader';

export {
  /**
   * Composes the dead keys the engine passes on uncomposed (while no text field has the focus), with the
   * accent the window names ahead of each: the letter typed next is taken as the text they make.
   */
  composeUncomposedDeadKeys,
} from './reader/dead-keys';

export {
  /**
   * Replays one edit attempt from the reader into the editor's view (the reader/editor controller's
   * `focusEditor`): a press puts the caret on the text it was on, text and keys follow as if typed.
   */
  focusEditor,
  classifyEditIntent,
  isEditIntentEvent,
  type EditIntent,
  type ClassifiedIntent,
} from './reader/edit-intent';

export {
  /**
   * A source target ({start, end} offsets, or {line, query}) as a range of `text`: offsets are
   * clamped, an end before the start gives the empty range at the start, a line past the end gives
   * the text's end, and the query is matched on the line regardless of case.
   */
  resolveSourceRange,
  type SourceTarget,
} from './reader/source-range';

export {
  /** Case-insensitive matches as offsets of the original text, widened to whole characters. */
  findAllCaseInsensitive,
  type TextRange,
} from './text/case-insensitive-search';

export {
  /**
   * One reconciler per visual load of a document body: `initialize` with the editor's first
   * serialization, then `reconcile` each new one. A change is written as the smallest patch of the
   * source or refused ("ambiguous-boundary", "hidden-source", "normalized-syntax", "reads-differently") with
   * nothing changed; with `sameReading` a change must read back as the view shows it.
   */
  createFidelityReconciler,
  type FidelityReconciler,
} from './fidelity/fidelity-reconciler';
export type { FidelityResult, FidelityReason } from './fidelity/visual-edit';

export {
  /** Wide tables and code blocks under `root` become horizontally scrolling regions. Throws without a root. */
  createWideContentRegions,
  type WideContentRegions,
} from './wide-content/wide-content';

export {
  /** Words, visible characters and reading minutes (at least 1) of a Markdown text; code counts no words. */
  documentStatistics,
  type DocumentStatistics,
} from './statistics/document-statistics';
/** The same figures, a long text counted in a worker (or in slices between which the page takes its keys); null once `stale` says so. */
export { countStatistics } from './statistics/count-statistics';

export type { EditorController, EditorControllerOptions, SearchDirection } from './controller/editor-controller';
export type { MarkdownReviewOptions, ReviewAction } from './review/change-review';

/**
 * The largest libraries of the editor module, loaded ahead of it in this
 * order, each after the ones it needs: the source editor (its view, its
 * language support and its completion first),
 * the visual editor's core (its document model and view, its Markdown
 * reading and writing, then the rest), the sanitiser, the visual editor's
 * Markdown syntaxes, its controls, then the visual editor itself. Each is a
 * chunk of its own, so each is compiled and run in a task of its own. The
 * source view's Markdown language comes later, apart (source-language.ts).
 */
const EDITOR_LIBRARIES = [
  () => import('@codemirror/view'),
  () => import('@codemirror/language'),
  () => import('@codemirror/autocomplete'),
  () => import('codemirror'),
  () => import('@milkdown/kit/prose/view'),
  () => import('@milkdown/kit/transformer'),
  () => import('@milkdown/kit/core'),
  () => import('dompurify'),
  () => import('@milkdown/kit/preset/commonmark'),
  () => import('@milkdown/kit/preset/gfm'),
  () => import('@milkdown/kit/component'),
  () => import('@milkdown/crepe'),
];

/** How long the next library waits where frames do not come (a hidden page). */
const LIBRARY_WAIT_MS = 16;

/**
 * Loads the editor module (visual and source editors with their libraries). Its
 * `createEditorController` expects `#editor`, `#source-editor` and `#editor-wrap` in the page.
 * Its largest libraries are loaded first, each run in a task of its own after
 * the page's next frame (a bare timer's task went before what the page had
 * waiting): run with the module, they kept the page from answering for a long
 * moment. Once `wanted` says someone waits for the editor, or its `once`
 * settles while a library loads, the rest is fetched at once.
 */
export async function loadEditorModule(wanted: (() => boolean) & { readonly once?: Promise<unknown> } = () => false) {
  const loadFrom = async (index: number) => {
    const [, module] = await Promise.all([Promise.all(EDITOR_LIBRARIES.slice(index).map((rest) => rest())), import('./controller/editor-controller')]);
    return module;
  };
  for (const [index, load] of EDITOR_LIBRARIES.entries()) {
    if (wanted()) return loadFrom(index);
    const loading = load();
    const loaded = loading.then(() => false);
    // Someone waiting needs the libraries after this one too: they need not wait for it.
    if (await (wanted.once ? Promise.race([loaded, wanted.once.then(() => true)]) : loaded)) {
      const [module] = await Promise.all([loadFrom(index + 1), loading]);
      return module;
    }
    await new Promise<void>((next) => afterNextFrame(next, LIBRARY_WAIT_MS));
  }
  return import('./controller/editor-controller');
}

/**
 * Loads the change review; its `showMarkdownReview(baseline, current, options)` resolves with the
 * chosen action id, or "cancel". Without actions it offers "close" and "source" (open the source view).
 */
export const loadChangeReview = () => import('./review/change-review');
