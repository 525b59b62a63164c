// The one object through which the interface edits the current document: a
// visual editor and a source editor over the same Markdown text. The source
// is the single truth; visual changes reach it only through the fidelity guard.
import { Crepe, CrepeFeature } from '@milkdown/crepe';
import { editorViewCtx, parserCtx, serializerCtx } from '@milkdown/kit/core';
import { undoCommand } from '@milkdown/kit/plugin/history';
import { closeHistory, undo as undoVisual, undoDepth } from '@milkdown/kit/prose/history';
import { listener } from '@milkdown/kit/plugin/listener';
import {
  emphasisStarInputRule,
  emphasisUnderscoreInputRule,
  insertHrInputRule,
  remarkPreserveEmptyLinePlugin,
  strongInputRule,
  syncHeadingIdPlugin,
  syncListOrderPlugin,
  wrapInBulletListInputRule,
  wrapInOrderedListInputRule,
} from '@milkdown/kit/preset/commonmark';
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import { Plugin, type EditorState as ProseState } from '@milkdown/kit/prose/state';
import type { EditorView as ProseView } from '@milkdown/kit/prose/view';
import { $prose, callCommand } from '@milkdown/kit/utils';
import { syntaxHighlighting } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';
import { isolateHistory } from '@codemirror/commands';
import { Transaction } from '@codemirror/state';
import { EditorView } from 'codemirror';
import { historyKey } from '../../core/history-keys';
import { atIdleMoment } from '../../core/idle-moment';
import { revealElement } from '../../core/reveal';
import { bindAttribute, currentInterfaceLocale, lookupMessage, onLanguageChange } from '../../i18n';
import { joinFrontMatter, splitFrontMatter } from '../../render/front-matter';
import { scanMarkdownHeadings } from '../../render/markdown-blocks';
import { renderMermaidCodePreview } from '../../render/mermaid-hydrate';
import { pendingImageSource } from '../../render/image-source';
import { createFidelityReconciler, type FidelityReconciler } from '../fidelity/fidelity-reconciler';
import { findAllCaseInsensitive, type TextRange } from '../text/case-insensitive-search';
import { createWideContentRegions, type WideContentRegions } from '../wide-content/wide-content';
import type { EditIntent } from '../reader/edit-intent';
import { createBlockSerializer, type BlockSerializer } from './block-serializer';
import { createCarriedHistory } from './carried-history';
import { visualSelectionInSource } from './visual-selection';
import { useCodeBlockLanguages } from './code-languages';
import { placeUploadedPictures } from './uploaded-pictures';
import { replayIntoView, type BlockStarts } from './intent-replay';
import type { PieceParser } from './markdown-sections';
import { farBlocks } from './far-blocks';
import { lazyNodeViews } from './lazy-views';
import { nearWatcherOf } from './near-watcher';
import { listOrder } from './list-order';
import { wikiLinkMarks } from './wiki-link-marks';
import { embeddedPictures } from './embedded-pictures';
import { htmlBlockEnds } from './html-block-ends';
import { caretKeysAfterFocus } from './caret-keys-after-focus';
import { caretOnFocus } from './caret-on-focus';
import { codeBlockEdgeKeys, documentEdgeKeys } from './document-edge-keys';
import { pastedPictures } from './pasted-pictures';
import { pastedTextEdges } from './pasted-text-edges';
import { blockDirection } from './block-direction';
import { pacedCreation, pacedDocument, runPaced, serializeInSteps, type Pace } from './paced-document';
import { finish, type Steps } from '../fidelity/alignment';
import { loadFormulaTypesetter, mayHoldFormulas } from './formula-typesetter';
import { logFailure } from '../../core/report';
import { ReadOnlyError } from '../../core/read-only';
import { readOnlyGuard } from './read-only-guard';
import { parseAhead, type ParsedAhead } from './parse-ahead';
import { quietOverlays } from './quiet-overlays';
import { useQuickParser } from './quick-parser';
import { tableCellCaret } from './table-cell-caret';
import { tableTab } from './table-tab';
import { bulletListStart } from './bullet-list-start';
import { orderedListStart } from './ordered-list-start';
import { emphasisRules } from './emphasis-rules';
import { thematicBreakRule } from './thematic-break-rule';
import { typedLineBreaks } from './typed-line-breaks';
import { keepTableAlignment } from './table-alignment';
import { blankPress } from './blank-press';
import { applyEditorStyle } from './editor-style';
import { keepLabelsLive, localizeEditorConfig } from './localize-config';
import { configureWriting, sameReadingIn } from './markdown-style';
import {
  anchorText,
  findAnchorBlock,
  findAnchorInSource,
  restoreScrollRatio,
  scrollRatio,
  topLevelBlock,
  type ReadingAnchor,
} from './reading-anchor';
import { createSourceView, selectInSource, setSourceEditable, type SourceView } from './source-view';
import { loadSourceLanguage } from './source-language';
import { endsInTrailingBlock } from './trailing-block';
import { selectSourceLocation } from './visual-location';
import { holdTypedKeys } from './switch-hold';
import { replayIntoSource } from './source-replay';
import { lastSourceStep, SourceStep } from './source-step';
import { visualRefusal, type VisualRefusal } from './visual-limits';
import '../editor.css';

export interface EditorControllerOptions {
  /** The whole document text after accepted changes, once typing pauses (and whenever `getMarkdown` is asked). */
  onChange: (text: string) => void;
  /** Called on a change of the document before its text is reported: every visual change, the first source change after each report. */
  onPendingChange?: () => void;
  /** Stores an image and answers its source; a rejection becomes the empty source. */
  uploadImage?: (file: File) => Promise<string>;
  /** Receives the localised notice when a visual change was refused and undone. */
  onFidelityIssue?: (message: string) => void;
  /** Receives the interface message key saying why a text opens in the source view and not the visual editor. */
  onVisualRefused?: (messageKey: string) => void;
  /** Receives the key of the message saying why a change the user made was refused while the text is held read-only. */
  onEditRefused?: (messageKey: string) => void;
}

export type SearchDirection = 'reset' | 'next' | 'previous';

export interface EditorController {
  load(text: string): Promise<void>;
  /**
   * Builds the visual editor for `text` ahead, away from the page, in steps
   * run when the page is idle: a later `load` of the same text shows it at
   * once. A `load` of other text, or another `prepare`, discards it.
   */
  prepare(text: string): Promise<void>;
  /**
   * Puts `text` in place of the current text by replacing only the span that
   * differs, in one change of the showing view: caret, focus and scroll stay,
   * and keys typed meanwhile are kept. A loading editor, or a change of the
   * front matter, loads the text instead.
   */
  replaceInPlace(text: string): Promise<void>;
  /**
   * Puts `text` in place of the current text as one step of the showing
   * view's undo history: undo gives back the text before it, front matter
   * included, and redo the text again. A loading editor loads the text instead.
   */
  applyReplacement(text: string): Promise<void>;
  getMarkdown(): string;
  readonly isSourceMode: boolean;
  setSourceMode(on: boolean): Promise<void>;
  setFocusMode(on: boolean): void;
  setTypewriterMode(on: boolean): void;
  setReadingMode(on: boolean): void;
  /**
   * Keeps the user from changing the text in either view while `reason` is
   * the key of a message saying why (a collaborator who may not edit); null
   * lets them again. The selection stays free, and the program's own changes
   * (`load`, `replaceInPlace`) still go in. A change refused in a view is told
   * to `onEditRefused`; `applyReplacement` rejects with a `ReadOnlyError`.
   */
  setReadOnly(reason: string | null): void;
  readonly focusMode: boolean;
  readonly typewriterMode: boolean;
  readonly readingMode: boolean;
  revealSourceRange(start: number, end?: number): Promise<void>;
  /**
   * Shows a range of the whole text in the view that is showing: the source
   * view selects it, as `revealSourceRange` does; the visual view puts the
   * caret in the block that shows the range's start (selecting the range's
   * text when the block shows it) and brings that block to the middle.
   */
  revealLocation(start: number, end?: number): Promise<void>;
  getSourceSelection(): { start: number; end: number } | null;
  searchSource(query: string, direction?: SearchDirection): { current: number; total: number };
  getHeadingElements(): HTMLElement[];
  navigateToHeading(index: number): void;
  /**
   * Focuses the editor and replays one action taken in the reader: in the
   * visual view a press puts the caret on the text it was on and keeps that
   * block where it was on screen; text and keys follow at the caret (in the
   * source view, at its caret). Does nothing in reading mode.
   */
  replayEditIntent(intent: EditIntent | null): void;
  destroy(): Promise<void>;
}

/** What the user is told when the visual editor refuses a text. */
const REFUSAL_MESSAGES: Record<VisualRefusal, string> = {
  nesting: 'workflow.sourceViewNesting',
  brackets: 'workflow.sourceViewBrackets',
  size: 'workflow.sourceViewSize',
  line: 'workflow.sourceViewLine',
};

/** At most this many source matches are recorded. */
export const SOURCE_SEARCH_LIMIT = 2000;

// For an editor being torn down: its failures cannot reach the user's text.
const ignore = () => undefined;

/** A node view entry for no node type: replacing it makes the editor draw every node view anew. */
const RELABEL_KEY = 'brin-relabel';

/** How long after the last change the document is serialised and reported. */
const CHANGE_REPORT_MS = 200;
/** The longest a step of building the editor ahead waits for an idle moment: on a page never idle, the steps still go on. */
const IDLE_STEP_WAIT_MS = 50;

/** At most this many texts the visual view's guard took are kept to name the steps of its history. */
const TAKEN_TEXTS = 300;

/** How long a block pressed in the reader is held in place while the editor settles. */
const HOLD_MS = 1500;
const USER_SCROLL_EVENTS = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

/** A visual editor built for one text, with its fidelity guard and the source offsets of its blocks. */
interface BuiltVisual {
  text: string;
  editor: Crepe;
  split: ReturnType<typeof splitFrontMatter>;
  reconciler: FidelityReconciler;
  blockStarts: BlockStarts | null;
  /** Writes the document as Markdown, reusing the text of unchanged blocks. */
  serialize: BlockSerializer;
  /** Gives the editor, once made, the document parsed from the body. */
  body: ReturnType<typeof pacedDocument>;
  /** What is left of starting the fidelity guard (null once done): the editor may show before it is done. */
  guard: Steps<void> | null;
}

/** A visual editor being built ahead, off the page, for `text`. */
interface Preparation {
  text: string;
  /** What the page showed when it began (the reader): once that is replaced, the work stops. */
  over: Element | null;
  built: Promise<BuiltVisual | null>;
  /** Set once someone waits for it: the remaining steps no longer wait for idle moments. */
  hurry: boolean;
  /** Set when it is no longer wanted: the steps stop and the editor is destroyed. */
  dropped: boolean;
  /** Ends the wait for the next idle moment. */
  wake: (() => void) | null;
}

function pageElement(id: string): HTMLElement {
  const element = document.getElementById(id);
  if (!element) throw new Error(`Missing UI element #${id}`);
  return element;
}

export function createEditorController(options: EditorControllerOptions): EditorController {
  const editorRoot = pageElement('editor');
  const sourceRoot = pageElement('source-editor');
  const wrap = pageElement('editor-wrap');
  // Made when the visual editor first shows: the reader keeps its own while it shows.
  let regions: WideContentRegions | null = null;
  const refreshRegions = () => (regions ??= createWideContentRegions(editorRoot)).refresh();

  let crepe: Crepe | null = null;
  let source: SourceView | null = null;
  let sourceMode = false;
  // Whether the source view shows because the visual editor refused the text, not by the user's choice.
  let sourceForced = false;
  let focusMode = false;
  let typewriterMode = false;
  let readingMode = false;
  // The key of the message saying why the user may not change the text, or null.
  let readOnly: string | null = null;
  /** Whether neither view takes edits: reading, or held read-only. */
  const locked = () => readingMode || readOnly !== null;
  const refuseEdit = () => {
    if (readOnly !== null) options.onEditRefused?.(readOnly);
  };
  let ready = false;
  let destroyed = false;
  let generation = 0;
  let lastMarkdown = '';
  let frontMatter = '';
  let reconciler: FidelityReconciler | null = null;
  let pending = false;
  let flush: (() => void) | null = null;
  // Writes the visual document as Markdown, reusing the text of unchanged blocks.
  let serializeVisual: BlockSerializer | null = null;
  // What is left of starting the fidelity guard of the editor shown: done at idle moments, or at once when the guard is needed.
  let guardSteps: Steps<void> | null = null;
  let undoInProgress = false;
  // The source view's last search; `text` is the source it ran over, so a
  // step after an edit searches the changed text again.
  let search: { query: string; text: string; matches: TextRange[]; index: number } = { query: '', text: '', matches: [], index: -1 };
  let focusBlock: Element | null = null;
  let blockStarts: BlockStarts | null = null;
  let preparation: Preparation | null = null;
  // Set while a replacement from outside is applied: it is not the user's pending change.
  let replacing = false;
  // Parses a body with the visual editor's parser, answering also where its top-level blocks start.
  let parseBody: PieceParser | null = null;
  // Where the blocks of the body last revealed in start (`currentBlockStarts`).
  let locationStarts: BlockStarts | null = null;
  // Undo and redo across a switch of view, through the texts of the view that went.
  const carried = createCarriedHistory();
  // The texts the visual view's guard took, each with its document, and the
  // text its history starts from: the steps of its history, named as texts.
  let taken: { doc: ProseNode; text: string }[] = [];
  let visualStart = '';

  const proseRoot = () => editorRoot.querySelector<HTMLElement>('.ProseMirror');

  const upload = async (file: File) => {
    try {
      return (await options.uploadImage?.(file)) ?? '';
    } catch (error) {
      console.error(`Storing the image ${file.name} failed:`, error);
      return '';
    }
  };

  const visualDocument = (editor: Crepe) => editor.editor.ctx.get(editorViewCtx).state.doc;

  /** Ends starting the fidelity guard, at once. */
  function settleGuard(): void {
    const steps = guardSteps;
    guardSteps = null;
    if (steps) finish(steps);
  }

  function takeText(doc: ProseNode, text: string): void {
    taken.push({ doc, text });
    if (taken.length > TAKEN_TEXTS) taken = taken.slice(-TAKEN_TEXTS);
  }

  function handleChange(doc: ProseNode, editor: Crepe): void {
    if (!ready || editor !== crepe || !reconciler || !serializeVisual) return;
    settleGuard();
    const result = reconciler.reconcile(serializeVisual(doc));
    if (!result.safe) {
      if (undoInProgress) return;
      undoInProgress = true;
      options.onFidelityIssue?.(lookupMessage('compose.fidelityUndo'));
      queueMicrotask(() => {
        try {
          if (!ready || editor !== crepe || !reconciler || !serializeVisual) return;
          editor.editor.action(callCommand(undoCommand.key));
          // The history's step may hold more than the refused edit (typing
          // grouped with it, already taken): the text last taken is put back.
          if (!reconciler.isTaken(serializeVisual(visualDocument(editor)))) replaceVisual(joinFrontMatter(frontMatter, reconciler.getMarkdown()), false);
        } finally {
          undoInProgress = false;
        }
      });
      return;
    }
    const whole = joinFrontMatter(frontMatter, result.markdown);
    takeText(doc, whole);
    const wasPending = pending;
    pending = false;
    if (whole !== lastMarkdown || wasPending) {
      lastMarkdown = whole;
      options.onChange(whole);
    }
  }

  function pendingTracker(editor: Crepe) {
    return $prose(
      () =>
        new Plugin({
          view: () => ({
            update(view, previous) {
              if (replacing || !ready || editor !== crepe || view.state.doc.eq(previous.doc)) return;
              pending = true;
              options.onPendingChange?.();
            },
          }),
        }),
    );
  }

  /**
   * Reports the document once changes kept in the undo history pause,
   * serialising it only then (the library's own listener also serialises the
   * whole document when the editor is made). The report reads the document as
   * it is then, so a replacement from outside meanwhile is not undone.
   */
  function changeReporter(editor: Crepe) {
    return $prose(() => {
      let view: ProseView | null = null;
      let reported: ProseNode | null = null;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const report = () => {
        if (!view || view.isDestroyed || (reported && view.state.doc.eq(reported))) return;
        reported = view.state.doc;
        handleChange(view.state.doc, editor);
      };
      return new Plugin({
        state: {
          init: () => null,
          apply(tr) {
            if ((tr.docChanged || tr.storedMarksSet) && tr.getMeta('addToHistory') !== false) {
              clearTimeout(timer);
              timer = setTimeout(report, CHANGE_REPORT_MS);
            }
            return null;
          },
        },
        view: (made) => {
          view = made;
          reported = made.state.doc;
          return { destroy: () => clearTimeout(timer) };
        },
      });
    });
  }

  /**
   * Takes the whole source that a source step sets (a replacement, its undo
   * or its redo) once the view shows the document the step was made for; a
   * document changed otherwise meanwhile is left to the fidelity guard.
   */
  function sourceSteps(editor: Crepe) {
    return $prose(() => {
      let found: SourceStep | null = null;
      return new Plugin({
        appendTransaction(transactions) {
          found = lastSourceStep(transactions) ?? found;
          return null;
        },
        view: () => ({
          update(view) {
            const step = found;
            found = null;
            if (!step || !ready || editor !== crepe || !view.state.doc.eq(step.shows)) return;
            adoptSource(step.text, view.state.doc);
            options.onChange(step.text);
          },
        }),
      });
    });
  }

  function applyReadingAttributes(): void {
    const root = proseRoot();
    if (!root || !crepe) return;
    crepe.setReadonly(locked());
    root.setAttribute('contenteditable', locked() ? 'false' : 'true');
    if (readOnly !== null && !readingMode) root.setAttribute('aria-readonly', 'true');
    else root.removeAttribute('aria-readonly');
    root.setAttribute('role', readingMode ? 'document' : 'textbox');
    bindAttribute(root, 'aria-label', readingMode ? 'compose.document' : 'compose.visual');
    if (readingMode) root.removeAttribute('aria-multiline');
    else root.setAttribute('aria-multiline', 'true');
  }

  async function destroyVisual(): Promise<void> {
    const old = crepe;
    crepe = null;
    if (old) await old.destroy().catch(ignore);
  }

  /**
   * A visual editor for `text` drawn into `root` (the page's, or a host off
   * the page), not yet created; it is made empty, then given the body parsed
   * a section at a time, waiting for `pace` between sections.
   */
  function makeVisual(text: string, root: HTMLElement, pace: Pace, hurried: () => boolean, parsed: Promise<ParsedAhead | null>): BuiltVisual {
    const split = splitFrontMatter(text);
    const editor = new Crepe({
      root,
      // The body is parsed once the editor is made (`createVisual`).
      defaultValue: '',
      features: { [CrepeFeature.TopBar]: false, [CrepeFeature.AI]: false },
      featureConfigs: localizeEditorConfig({
        // The drawn caret measures the selection on every change and every
        // selection move, a layout of the page each time: the browser's own caret is used.
        [CrepeFeature.Cursor]: { virtual: false },
        [CrepeFeature.CodeMirror]: {
          // Code takes the page theme's colours (editor.css styles the
          // highlighter's classes) instead of the library's dark scheme.
          theme: syntaxHighlighting(classHighlighter),
          extensions: [codeBlockEdgeKeys((): ProseView => editor.editor.ctx.get(editorViewCtx))],
          renderPreview: (language, content, apply) => renderMermaidCodePreview(language, content, apply),
        },
        // A local picture is shown once the program has read its file, never
        // requested from the page's server.
        [CrepeFeature.ImageBlock]: { onUpload: upload, inlineOnUpload: upload, blockOnUpload: upload, proxyDomURL: pendingImageSource },
      }),
    });
    // The document serializer exists once the editor is created.
    let blocks: BlockSerializer | null = null;
    const serialize: BlockSerializer = Object.assign((doc: ProseNode) => (blocks ??= createBlockSerializer(editor.editor.ctx.get(serializerCtx)))(doc), {
      blocksWritten: (text: string, start: number, end: number) => blocks?.blocksWritten(text, start, end) ?? null,
    });
    const body = pacedDocument(split.body, pace, hurried, parsed);
    const reconciler = createFidelityReconciler(split.body, { sameReading: sameReadingIn(editor.editor.ctx, serialize) });
    const built: BuiltVisual = { text, editor, split, reconciler, blockStarts: null, serialize, body, guard: null };
    editor.editor
      .use($prose(() => readOnlyGuard(() => readOnly, refuseEdit)))
      .use(pendingTracker(editor))
      .use(changeReporter(editor))
      .use(sourceSteps(editor))
      .use(body.plugins)
      .use(useQuickParser)
      .use(pacedCreation(pace))
      .use(lazyNodeViews(() => wrap))
      .use(farBlocks(() => wrap))
      .use(tableCellCaret)
      .use(tableTab)
      .use(documentEdgeKeys)
      .use(caretKeysAfterFocus)
      .use(caretOnFocus)
      .use(blankPress(() => wrap))
      .use(listOrder)
      .use(bulletListStart)
      .use(orderedListStart)
      .use(thematicBreakRule)
      .use(emphasisRules)
      .use(typedLineBreaks)
      .use(htmlBlockEnds)
      .use(wikiLinkMarks)
      .use(embeddedPictures);
    configureWriting(editor, split.body);
    editor.editor.config(useCodeBlockLanguages);
    editor.editor.config(keepTableAlignment);
    editor.editor.config(quietOverlays);
    editor.editor.config(pastedPictures);
    editor.editor.config(pastedTextEdges);
    editor.editor.config(blockDirection);
    editor.editor.config(placeUploadedPictures);
    // The plugins' own set-up after the settings waits for `pace`: making the editor runs every setting in one task.
    editor.editor.config(() => pace().then(() => undefined));
    // Last, after every other change of the library's settings (each copies them).
    keepLabelsLive(editor);
    return built;
  }

  /**
   * Makes the editor once `pace` lets it (the editor itself was set up in the
   * task before), then (once `typesetter`, if any, settled) parses the
   * document and draws its view; the editor stays empty when its pace said stop.
   */
  async function createVisual(built: BuiltVisual, typesetter: Promise<unknown> | null, pace: Pace): Promise<void> {
    const { editor } = built;
    // Work no longer wanted still ends in an editor, which its owner tears down.
    await pace();
    // An empty paragraph (Enter pressed twice) is a blank line in Markdown,
    // not a "<br />" written into the user's text.
    await editor.editor.remove(remarkPreserveEmptyLinePlugin);
    // Heading ids are walked over the whole document on every change;
    // nothing in the editor links to them (the outline goes by position).
    await editor.editor.remove(syncHeadingIdPlugin);
    // Its numbering of ordered lists walks the whole document on every change: list-order.ts does the same for the changed blocks.
    await editor.editor.remove(syncListOrderPlugin);
    // Its bullet list rule joins a list begun right after a list to that one: bullet-list-start.ts takes its place.
    await editor.editor.remove(wrapInBulletListInputRule);
    // Its ordered list rule knew only "1. ": ordered-list-start.ts takes its place.
    await editor.editor.remove(wrapInOrderedListInputRule);
    // Its thematic break rule left the break selected at the end of the document: thematic-break-rule.ts takes its place.
    await editor.editor.remove(insertHrInputRule);
    // Its emphasis rules made emphasis of any pair of delimiters: emphasis-rules.ts takes their place.
    await editor.editor.remove([emphasisStarInputRule, emphasisUnderscoreInputRule, strongInputRule]);
    // The library's change listener serialises the whole document when the
    // editor is made; changes are reported by `changeReporter` instead.
    await editor.editor.remove(listener);
    await editor.create();
    await typesetter;
    const starts = await built.body.show(editor.editor.ctx);
    if (starts) built.blockStarts = { body: built.split.body, starts };
    // The block handle marks the document as not dragged on every key press,
    // and a change of that mark restyles every element of the document:
    // marked from the start, the first key changes nothing.
    editor.editor.ctx.get(editorViewCtx).dom.dataset.dragging = 'false';
  }

  /**
   * The steps that start the fidelity guard from the editor's first
   * serialization of its document as it is now, before any edit: the first
   * serialization, a few blocks at a time, then the guard's alignment.
   */
  function guardInSteps(built: BuiltVisual): Steps<void> {
    const doc = visualDocument(built.editor);
    const options = { allowLateSyntheticFinalNewline: endsInTrailingBlock(built.editor.editor.ctx.get(editorViewCtx).dom) };
    return (function* () {
      const serialization = yield* serializeInSteps(built.serialize, doc);
      yield;
      yield* built.reconciler.initializeInSteps(serialization, options);
    })();
  }

  function showVisual(built: BuiltVisual): void {
    crepe = built.editor;
    blockStarts = built.blockStarts;
    parseBody = built.body.pieceParser(built.editor.editor.ctx);
    locationStarts = null;
    serializeVisual = built.serialize;
    flush = () => handleChange(visualDocument(built.editor), built.editor);
    refreshRegions();
    frontMatter = built.split.frontMatter;
    reconciler = built.reconciler;
    const guard = built.guard;
    guardSteps = guard;
    if (guard) {
      runPaced(guard, idleWhile(guard)).then(
        () => {
          if (guardSteps === guard) guardSteps = null;
          loadSourceLanguageLater();
        },
        // The guard stays unstarted: it refuses every change, which is undone.
        (error: unknown) => console.error('Starting the write-back guard failed:', error),
      );
    } else loadSourceLanguageLater();
    applyReadingAttributes();
    lastMarkdown = built.text;
    ready = true;
  }

  /** The source view's language, loaded once the visual editor is active and its guard has started, ready for the first switch. */
  function loadSourceLanguageLater(): void {
    atIdleMoment(() => void loadSourceLanguage().catch(logFailure('Loading the Markdown language')), IDLE_STEP_WAIT_MS);
  }

  /** Settles at an idle moment: true while `steps` are still the guard's steps left to run. */
  function idleWhile(steps: Steps<void>): Pace {
    return () =>
      new Promise<boolean>((resolve) => {
        atIdleMoment(() => resolve(guardSteps === steps), IDLE_STEP_WAIT_MS);
      });
  }

  /** Whether the page no longer shows what `ahead` was prepared under. */
  const outdated = (ahead: Preparation) => ahead.over !== null && ahead.over.parentNode !== editorRoot;

  function dropPreparation(): void {
    const ahead = preparation;
    preparation = null;
    if (!ahead) return;
    ahead.dropped = true;
    ahead.wake?.();
    void ahead.built.then((built) => built?.editor.destroy().catch(ignore));
  }

  /**
   * Builds the editor for `ahead.text` off the page, each step at an idle
   * moment until hurried, then one after the other; null when dropped or
   * outdated. Drawn off the page, no step lays out the document. The parse
   * worker reads the text meanwhile.
   */
  async function buildAhead(ahead: Preparation): Promise<BuiltVisual | null> {
    const parsed = parseAhead(ahead.text);
    // Formulas drawn before the typesetter is in show their source until it comes.
    const typesetter = mayHoldFormulas(ahead.text) ? loadFormulaTypesetter().catch(logFailure('Loading the formula typesetter')) : null;
    const idle = () =>
      new Promise<boolean>((resolve) => {
        const go = () => resolve(!ahead.dropped && !outdated(ahead));
        ahead.wake = go;
        if (ahead.hurry || ahead.dropped) go();
        else atIdleMoment(go, IDLE_STEP_WAIT_MS);
      });
    if (!(await idle())) return null;
    const built = makeVisual(ahead.text, document.createElement('div'), idle, () => ahead.hurry, parsed);
    try {
      await createVisual(built, typesetter, idle);
      // Starting the guard is left for after the editor shows once someone waits for it (the first edit).
      const guard = guardInSteps(built);
      const stillIdle = async () => !ahead.hurry && (await idle());
      // Its first steps wait for an idle moment of their own: the last drawing step has just run.
      const started = await stillIdle();
      if ((!started || (await runPaced(guard, stillIdle)) === null) && !ahead.hurry) throw new Error('dropped');
      built.guard = ahead.hurry ? guard : null;
      return built;
    } catch (error) {
      void built.editor.destroy().catch(ignore);
      if (ahead.dropped || outdated(ahead)) return null;
      throw error;
    }
  }

  /** A preparation of the editor for `text` under `over` (null: under whatever the page shows), begun now. */
  function startPreparation(text: string, over: Element | null, hurry: boolean): Preparation {
    const ahead: Preparation = { text, over, built: Promise.resolve(null), hurry, dropped: false, wake: null };
    ahead.built = buildAhead(ahead);
    return ahead;
  }

  function prepare(text: string): Promise<void> {
    if (destroyed || sourceMode || crepe || visualRefusal(text)) return Promise.resolve();
    if (preparation?.text !== text || outdated(preparation)) {
      dropPreparation();
      const ahead = startPreparation(text, editorRoot.firstElementChild, false);
      ahead.built = ahead.built.catch((error: unknown) => {
        console.error('Preparing the editor failed:', error);
        return null;
      });
      preparation = ahead;
    }
    return preparation.built.then(() => undefined);
  }

  /**
   * The editor for `text`: the one being prepared for it, hurried along, or
   * else one built now, off the page, its steps run one after the other.
   * Any other preparation is dropped.
   */
  async function preparedOrNew(text: string): Promise<BuiltVisual | null> {
    const ahead = preparation;
    if (ahead?.text === text) {
      preparation = null;
      ahead.hurry = true;
      ahead.wake?.();
      const built = await ahead.built;
      if (built) return built;
    } else dropPreparation();
    return startPreparation(text, null, true).built;
  }

  /**
   * The editor for `text` (`preparedOrNew`), with the library's style sheet
   * put into the page: the caller puts the editor in place of the reader in
   * the same task, before the page is styled again.
   */
  async function takePrepared(text: string): Promise<BuiltVisual | null> {
    const built = await preparedOrNew(text);
    if (built) applyEditorStyle();
    return built;
  }

  async function loadVisual(text: string): Promise<void> {
    pending = false;
    flush = null;
    serializeVisual = null;
    guardSteps = null;
    if (destroyed) return;
    const loadGeneration = ++generation;
    ready = false;
    lastMarkdown = text;
    taken = [];
    visualStart = text;
    const prepared = takePrepared(text);
    await destroyVisual();
    const ahead = await prepared;
    if (loadGeneration !== generation) {
      void ahead?.editor.destroy().catch(ignore);
      return;
    }
    if (!ahead) return;
    const view = ahead.editor.editor.ctx.get(editorViewCtx);
    nearWatcherOf(view, () => wrap).postpone();
    editorRoot.replaceChildren(view.dom.closest('.milkdown') ?? view.dom);
    crepe = ahead.editor;
    // The caret is placed and the keys put in meanwhile are replayed in this
    // task, so the page's next frame, the editor's first, shows them: waiting
    // for that frame first cost WebKitGTK a frame more, as long as laying out
    // the whole editor. The views near the visible part are drawn after the
    // frame after it (a list item's full view then leaves the caret where
    // the keys put it).
    showVisual(ahead);
  }

  /**
   * Keeps `block` at `top` in the viewport while the editor's views finish
   * drawing (code and tables settle a moment after the text), until the user
   * scrolls or HOLD_MS have passed. A block a screen or more away from its
   * place was scrolled away on purpose (find, the outline): the hold ends.
   */
  function holdInPlace(block: HTMLElement, top: number): void {
    const root = proseRoot();
    wrap.scrollTop += block.getBoundingClientRect().top - top;
    if (!root || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const moved = block.getBoundingClientRect().top - top;
      if (Math.abs(moved) < wrap.clientHeight) wrap.scrollTop += moved;
      else release();
    });
    const release = () => {
      observer.disconnect();
      clearTimeout(timer);
      for (const type of USER_SCROLL_EVENTS) wrap.removeEventListener(type, release);
    };
    const timer = setTimeout(release, HOLD_MS);
    for (const type of USER_SCROLL_EVENTS) wrap.addEventListener(type, release, { passive: true });
    observer.observe(root);
  }

  function destroySource(): void {
    source?.view.destroy();
    source = null;
    sourceRoot.replaceChildren();
  }

  function showSource(text: string): void {
    destroySource();
    search = { query: '', text: '', matches: [], index: -1 };
    source = createSourceView(sourceRoot, text, {
      editable: !locked(),
      onRefused: refuseEdit,
      plain: visualRefusal(text) !== null,
      onPendingChange: () => options.onPendingChange?.(),
      onText: (next) => {
        lastMarkdown = next;
        options.onChange(next);
      },
    });
  }

  /** Puts `text` in the source view in place of the visual editor. */
  async function enterSource(text: string): Promise<void> {
    ready = false;
    generation += 1;
    await destroyVisual();
    editorRoot.replaceChildren();
    editorRoot.hidden = true;
    sourceRoot.hidden = false;
    sourceMode = true;
    lastMarkdown = text;
    showSource(text);
    document.body.classList.add('source-mode');
  }

  /** Hides the source view and shows the visual editor's root, still empty. */
  function leaveSource(): void {
    destroySource();
    sourceRoot.hidden = true;
    editorRoot.hidden = false;
    document.body.classList.remove('source-mode');
    sourceMode = false;
    sourceForced = false;
  }

  /** Whether the visual editor would not take `text` in a few seconds; the user is told why. */
  function refusedVisual(text: string): boolean {
    const reason = visualRefusal(text);
    if (reason) options.onVisualRefused?.(REFUSAL_MESSAGES[reason]);
    return reason !== null;
  }

  function getMarkdown(): string {
    if (sourceMode && source) {
      source.flush();
      return source.text();
    }
    if (!ready) return lastMarkdown;
    if (pending) flush?.();
    return crepe && reconciler ? joinFrontMatter(frontMatter, reconciler.getMarkdown()) : lastMarkdown;
  }

  /** Makes `text` the whole source of the visual document `doc`: the fidelity guard starts again from it. */
  function adoptSource(text: string, doc: ProseNode): void {
    if (!crepe || !serializeVisual) return;
    const split = splitFrontMatter(text);
    guardSteps = null;
    const updated = createFidelityReconciler(split.body, { sameReading: sameReadingIn(crepe.editor.ctx, serializeVisual) });
    const root = proseRoot();
    updated.initialize(serializeVisual(doc), { allowLateSyntheticFinalNewline: root ? endsInTrailingBlock(root) : false });
    reconciler = updated;
    frontMatter = split.frontMatter;
    pending = false;
    lastMarkdown = text;
    takeText(doc, text);
    if (undoDepth(crepe.editor.ctx.get(editorViewCtx).state) === 0) visualStart = text;
    refreshRegions();
  }

  /**
   * Replaces the visual document's differing blocks by those parsed from the
   * new body, in one transaction, then takes the new text as the source.
   * Kept out of the undo history (a change from outside), or, when `undoable`,
   * one step of it that holds the texts before and after. False when that
   * cannot be done: the editor is not ready, or the front matter changes
   * outside the history.
   */
  function replaceVisual(text: string, undoable: boolean): boolean {
    if (!ready || !crepe || !reconciler || !serializeVisual) return false;
    const previous = getMarkdown();
    const split = splitFrontMatter(text);
    if (split.frontMatter !== frontMatter && !undoable) return false;
    const editor = crepe;
    const view = editor.editor.ctx.get(editorViewCtx);
    const next = editor.editor.ctx.get(parserCtx)(split.body);
    if (!next) return false;
    const current = view.state.doc;
    const tr = view.state.tr;
    const start = current.content.findDiffStart(next.content);
    if (start !== null) {
      let { a: endCurrent, b: endNext } = current.content.findDiffEnd(next.content)!;
      const overlap = start - Math.min(endCurrent, endNext);
      if (overlap > 0) {
        endCurrent += overlap;
        endNext += overlap;
      }
      tr.replace(start, endCurrent, next.slice(start, endNext));
    }
    const step = undoable ? SourceStep.replacing(previous, current, text, tr.doc) : null;
    // A step of its own in the history: neither joined to the typing before it nor to the typing after.
    if (step) closeHistory(tr.step(step));
    else tr.setMeta('addToHistory', false);
    replacing = true;
    try {
      if (tr.docChanged) view.dispatch(tr);
      if (step) view.dispatch(closeHistory(view.state.tr));
    } finally {
      replacing = false;
    }
    step?.settle(view.state.doc);
    adoptSource(text, view.state.doc);
    return true;
  }

  /**
   * Where the top-level blocks of the body shown now start, parsed again when
   * the body changed since: the starts kept from loading may come from trees
   * parsed ahead, which do not carry them.
   */
  function currentBlockStarts(): BlockStarts | null {
    if (!reconciler || !parseBody) return null;
    const body = reconciler.getMarkdown();
    if (locationStarts?.body !== body) locationStarts = { body, starts: [...parseBody(body).starts] };
    return locationStarts;
  }

  /** Puts the caret at a range of the whole text in the visual view and brings its block to the middle. */
  function revealInVisual(start: number, end: number): void {
    if (!ready || !crepe) return;
    if (pending) flush?.();
    const blocks = currentBlockStarts();
    if (!blocks) return;
    const view = crepe.editor.ctx.get(editorViewCtx);
    const bodyStart = Math.max(0, start - frontMatter.length);
    const bodyEnd = Math.max(bodyStart, end - frontMatter.length);
    const chosen = selectSourceLocation(view, blocks, Math.min(bodyStart, blocks.body.length), Math.min(bodyEnd, blocks.body.length));
    if (chosen === null) return;
    const shown = view.nodeDOM(chosen);
    if (shown instanceof Element) revealElement(shown, { block: 'center' });
    if (!readingMode) view.focus();
  }

  /**
   * The texts the visual view's history could go back to, oldest first,
   * ending in `current`: the history is undone on copies of the state, each
   * step's document named by the text the guard took for it (one it never
   * took is passed over), the first by the text the history starts from.
   */
  function visualTrail(current: string): string[] {
    const trail = [current];
    if (!crepe) return trail;
    let state = crepe.editor.ctx.get(editorViewCtx).state;
    while (undoDepth(state) > 0) {
      let next = null as ProseState | null;
      undoVisual(state, (tr) => (next = state.apply(tr)));
      if (!next) break;
      const doc = (state = next).doc;
      const text = undoDepth(state) === 0 ? visualStart : taken.findLast((entry) => entry.doc.eq(doc))?.text;
      if (text !== undefined) trail.unshift(text);
    }
    return trail;
  }

  /**
   * Undo or redo through the texts of the views shown before a switch, once
   * the showing view's own history has no step of the kind left: true when
   * a text was put in. The change stays out of the view's history.
   */
  function carriedStep(kind: 'undo' | 'redo'): boolean {
    if (locked() || (sourceMode ? !source : !ready || !crepe)) return false;
    // Undo takes the view's own steps first; redo gives back the carried
    // texts it undid last first, the view's own steps after them.
    const ownSteps = sourceMode ? (source?.undoDepth() ?? 0) : crepe ? undoDepth(crepe.editor.ctx.get(editorViewCtx).state) : 0;
    if (kind === 'undo' && ownSteps > 0) return false;
    const current = getMarkdown();
    const text = kind === 'undo' ? carried.undo(current) : carried.redo(current);
    if (text === null) return false;
    if (sourceMode && source) {
      source.replaceText(text, Transaction.addToHistory.of(false));
      return true;
    }
    if (!replaceVisual(text, false)) void loadVisual(text);
    lastMarkdown = text;
    options.onPendingChange?.();
    options.onChange(text);
    return true;
  }

  const onHistoryKey = (event: KeyboardEvent) => {
    const kind = historyKey(event);
    if (kind && carriedStep(kind === 'historyUndo' ? 'undo' : 'redo')) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  // The menu's Undo and Redo arrive as these input events.
  const onHistoryInput = (event: InputEvent) => {
    const kind = event.inputType === 'historyUndo' ? 'undo' : event.inputType === 'historyRedo' ? 'redo' : null;
    if (kind && carriedStep(kind)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  // Taken ahead of the views' own key maps and input handlers, which find nothing to undo then.
  for (const root of [editorRoot, sourceRoot]) {
    root.addEventListener('keydown', onHistoryKey, true);
    root.addEventListener('beforeinput', onHistoryInput, true);
  }

  function readAnchor(): ReadingAnchor {
    const ratio = scrollRatio(wrap);
    if (sourceMode) {
      if (!source) return { ratio, text: '', position: 0 };
      const head = source.view.state.selection.main.head;
      return { ratio, position: source.offsetOf(head), text: anchorText(source.view.state.doc.lineAt(head).text) };
    }
    const block = topLevelBlock(proseRoot(), window.getSelection()?.anchorNode ?? null);
    if (!block) return { ratio, text: '' };
    // Where the caret is in the source, for a block whose text is not found
    // there as the page shows it (a list's numbers, its items run together).
    return { ratio, text: anchorText(block.textContent ?? ''), position: visualSelectionSource()?.start };
  }

  /** The visual selection as a range of the whole source text; null while the editor cannot map it. */
  function visualSelectionSource(): { start: number; end: number } | null {
    if (!ready || !crepe || !reconciler || !serializeVisual) return null;
    // The guard maps only a document it has reconciled.
    settleGuard();
    if (pending) flush?.();
    const body = visualSelectionInSource(crepe.editor.ctx.get(editorViewCtx).state, serializeVisual, reconciler);
    return body && { start: frontMatter.length + body.start, end: frontMatter.length + body.end };
  }

  function restoreVisualAnchor(anchor: ReadingAnchor): void {
    requestAnimationFrame(() => {
      const block = findAnchorBlock([...(proseRoot()?.children ?? [])], anchor.text);
      if (block) revealElement(block, { block: 'center' });
      else restoreScrollRatio(wrap, anchor.ratio);
    });
  }

  function onSelectionChange(): void {
    if (sourceMode || (!focusMode && !typewriterMode)) return;
    const block = topLevelBlock(proseRoot(), window.getSelection()?.anchorNode ?? null);
    if (!block) return;
    if (focusMode && block !== focusBlock) {
      focusBlock?.classList.remove('brin-focus-current');
      block.classList.add('brin-focus-current');
      focusBlock = block;
    }
    if (typewriterMode) requestAnimationFrame(() => block.scrollIntoView({ block: 'center' }));
  }

  // The views of lists, tables, code and images copy their labels when they
  // are drawn: a new set of node views makes the editor draw them all again,
  // and an editor built ahead is built again.
  const stopLanguage = onLanguageChange(() => {
    if (preparation) {
      const text = preparation.text;
      dropPreparation();
      void prepare(text);
    }
    if (!ready || !crepe || sourceMode) return;
    try {
      const view = crepe.editor.ctx.get(editorViewCtx);
      view.setProps({ nodeViews: { ...view.props.nodeViews, [RELABEL_KEY]: () => ({ dom: document.createElement('span') }) } });
    } catch {
      // An editor torn down meanwhile has nothing to redraw.
    }
  });
  document.addEventListener('selectionchange', onSelectionChange);

  const controller: EditorController = {
    async load(text) {
      carried.clear();
      // A text the visual editor takes leaves the source view a refused one was put in.
      if (sourceForced && !visualRefusal(text)) leaveSource();
      if (sourceMode) {
        lastMarkdown = text;
        showSource(text);
        return;
      }
      if (refusedVisual(text)) {
        await enterSource(text);
        sourceForced = true;
        return;
      }
      await loadVisual(text);
    },

    prepare,

    async replaceInPlace(text) {
      if (sourceMode && source) {
        source.replaceText(text, Transaction.remote.of(true));
        return;
      }
      if (getMarkdown() === text) return;
      if (!replaceVisual(text, false)) await controller.load(text);
    },

    async applyReplacement(text) {
      if (readOnly !== null) throw new ReadOnlyError(readOnly);
      if (sourceMode && source) {
        source.replaceText(text, isolateHistory.of('full'));
        return;
      }
      if (getMarkdown() === text) return;
      if (!replaceVisual(text, true)) await controller.load(text);
    },

    getMarkdown,

    get isSourceMode() {
      return sourceMode;
    },
    get focusMode() {
      return focusMode;
    },
    get typewriterMode() {
      return typewriterMode;
    },
    get readingMode() {
      return readingMode;
    },

    async setSourceMode(on) {
      if (on === sourceMode) return;
      const anchor = readAnchor();
      const text = getMarkdown();
      if (on) {
        // Someone typing in the visual view goes on at the same character.
        const caret = crepe?.editor.ctx.get(editorViewCtx).hasFocus() ? visualSelectionSource() : null;
        carried.carry(visualTrail(text));
        await enterSource(text);
        const position = findAnchorInSource(text, anchor.text) ?? anchor.position ?? null;
        if (caret && source) selectInSource(source, source.positionOf(caret.start), source.positionOf(caret.end));
        else if (position !== null && source) selectInSource(source, source.positionOf(position));
        else restoreScrollRatio(wrap, anchor.ratio);
        source?.view.focus();
        return;
      }
      if (refusedVisual(text)) return;
      if (source) carried.carry(source.undoTrail());
      // Someone typing in the source goes on typing in the visual view, at the
      // same place: what they type while it is built waits for it there.
      const hold = source?.view.hasFocus === true && !locked() ? holdTypedKeys([editorRoot, sourceRoot]) : null;
      leaveSource();
      try {
        await loadVisual(text);
        // The visual caret goes where the source caret was.
        if (hold && anchor.position !== undefined && ready) revealInVisual(anchor.position, anchor.position);
        else restoreVisualAnchor(anchor);
      } finally {
        const held = hold?.release() ?? [];
        if (held.length > 0 && ready && crepe && !sourceMode && !locked()) {
          const view = crepe.editor.ctx.get(editorViewCtx);
          for (const intent of held) replayIntoView(view, null, intent);
        }
      }
    },

    setFocusMode(on) {
      focusMode = on;
      document.body.classList.toggle('focus-mode', on);
      if (!on) {
        focusBlock?.classList.remove('brin-focus-current');
        focusBlock = null;
      }
    },

    setTypewriterMode(on) {
      typewriterMode = on;
      document.body.classList.toggle('typewriter-mode', on);
    },

    setReadingMode(on) {
      readingMode = on;
      document.body.classList.toggle('reading-mode', on);
      applyReadingAttributes();
      if (source) setSourceEditable(source, !locked());
      if (on && document.activeElement instanceof HTMLElement) document.activeElement.blur();
    },

    setReadOnly(reason) {
      readOnly = reason;
      applyReadingAttributes();
      if (source) setSourceEditable(source, !locked());
    },

    async revealSourceRange(start, end) {
      if (!sourceMode) await controller.setSourceMode(true);
      if (!source) return;
      // The range is given in the document's text; the editor counts a CR LF as one character.
      const startNumber = Number(start);
      const s = Number.isNaN(startNumber) || startNumber === 0 ? 0 : source.positionOf(Math.max(0, startNumber));
      const endNumber = Number(end);
      const e = Number.isNaN(endNumber) || endNumber === 0 ? s : Math.max(s, source.positionOf(Math.max(0, endNumber)));
      selectInSource(source, s, e);
      source.view.focus();
    },

    async revealLocation(start, end) {
      if (sourceMode) return controller.revealSourceRange(start, end);
      const startNumber = Number(start);
      const s = Number.isFinite(startNumber) ? Math.max(0, Math.trunc(startNumber)) : 0;
      const endNumber = Number(end);
      revealInVisual(s, Number.isFinite(endNumber) ? Math.max(s, Math.trunc(endNumber)) : s);
    },

    getSourceSelection() {
      if (sourceMode && source) {
        const { from, to } = source.view.state.selection.main;
        return { start: source.offsetOf(from), end: source.offsetOf(to) };
      }
      return visualSelectionSource();
    },

    searchSource(query, direction = 'reset') {
      if (!sourceMode || !source || !query) {
        search = { query: '', text: '', matches: [], index: -1 };
        return { current: 0, total: 0 };
      }
      // A new query starts at its first match; the same query over changed
      // text keeps its place as far as the new matches reach.
      const text = source.view.state.doc.toString();
      const fresh = query !== search.query;
      if (fresh || text !== search.text) {
        const matches = findAllCaseInsensitive(text, query, { locale: currentInterfaceLocale(), limit: SOURCE_SEARCH_LIMIT });
        const index = matches.length === 0 ? -1 : fresh ? 0 : Math.min(Math.max(search.index, 0), matches.length - 1);
        search = { query, text, matches, index };
      }
      if (!fresh && search.matches.length > 0 && direction !== 'reset') {
        const step = direction === 'next' ? 1 : -1;
        search.index = (search.index + step + search.matches.length) % search.matches.length;
      }
      const match = search.matches[search.index];
      if (!match) return { current: 0, total: 0 };
      source.view.dispatch({ selection: { anchor: match.start, head: match.end }, effects: EditorView.scrollIntoView(match.start, { y: 'center' }) });
      return { current: search.index + 1, total: search.matches.length };
    },

    getHeadingElements() {
      return [...(proseRoot()?.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6') ?? [])];
    },

    navigateToHeading(index) {
      if (sourceMode && source) {
        const heading = scanMarkdownHeadings(source.view.state.doc.toString())[index];
        if (!heading) return;
        selectInSource(source, heading.position);
        source.view.focus();
        return;
      }
      const heading = controller.getHeadingElements()[index];
      if (heading) revealElement(heading, { behavior: 'smooth', block: 'start' });
    },

    replayEditIntent(intent) {
      if (locked()) return;
      if (sourceMode) {
        if (source) replayIntoSource(source.view, intent);
        return;
      }
      if (!ready || !crepe) return;
      const view = crepe.editor.ctx.get(editorViewCtx);
      const landed = replayIntoView(view, blockStarts, intent);
      const target = intent?.caret;
      if (landed === null || !target) return;
      const $landed = view.state.doc.resolve(landed);
      const block = view.nodeDOM($landed.depth > 0 ? $landed.before(1) : landed);
      if (block instanceof HTMLElement) holdInPlace(block, target.top);
    },

    async destroy() {
      destroyed = true;
      generation += 1;
      ready = false;
      flush = null;
      stopLanguage();
      document.removeEventListener('selectionchange', onSelectionChange);
      for (const root of [editorRoot, sourceRoot]) {
        root.removeEventListener('keydown', onHistoryKey, true);
        root.removeEventListener('beforeinput', onHistoryInput, true);
      }
      await destroyVisual();
      destroySource();
      dropPreparation();
      regions?.destroy();
      regions = null;
      editorRoot.replaceChildren();
      editorRoot.hidden = false;
      sourceRoot.hidden = true;
      document.body.classList.remove('source-mode');
      sourceMode = false;
      controller.setFocusMode(false);
      controller.setTypewriterMode(false);
    },
  };
  return controller;
}
