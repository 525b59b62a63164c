// The one object through which the interface edits the current document: a
// visual editor and a source editor over the same Markdown text. The source
// is the single truth; visual changes reach it only through the fidelity guard.
import { Crepe, CrepeFeature } from '@milkdown/crepe';
import '@milkdown/crepe/theme/common/style.css';
import { editorViewCtx, parserCtx, serializerCtx } from '@milkdown/kit/core';
import { undoCommand } from '@milkdown/kit/plugin/history';
import { remarkPreserveEmptyLinePlugin, syncHeadingIdPlugin, syncListOrderPlugin } from '@milkdown/kit/preset/commonmark';
import { remarkGFMPlugin } from '@milkdown/kit/preset/gfm';
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import { Plugin } from '@milkdown/kit/prose/state';
import { $prose, $remark, callCommand } from '@milkdown/kit/utils';
import { syntaxHighlighting } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';
import { EditorView } from 'codemirror';
import { bindAttribute, currentInterfaceLocale, lookupMessage, onLanguageChange } from '../../i18n';
import { joinFrontMatter, splitFrontMatter } from '../../render/front-matter';
import { scanMarkdownHeadings } from '../../render/markdown-blocks';
import { renderMermaidCodePreview } from '../../render/mermaid-hydrate';
import { pendingImageSource } from '../../render/image-source';
import { createFidelityReconciler, type FidelityReconciler } from '../fidelity/fidelity-reconciler';
import { findAllCaseInsensitive, type TextRange } from '../text/case-insensitive-search';
import { createWideContentRegions } from '../wide-content/wide-content';
import type { EditIntent } from '../reader/edit-intent';
import { createBlockSerializer, type DocumentSerializer } from './block-serializer';
import { useCodeBlockLanguages } from './code-languages';
import { replayIntoView, type BlockStarts } from './intent-replay';
import { lazyNodeViews } from './lazy-views';
import { listOrder } from './list-order';
import { tableCellCaret } from './table-cell-caret';
import { localizeEditorConfig } from './localize-config';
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
import { endsInTrailingBlock } from './trailing-block';
import '../editor.css';

export interface EditorControllerOptions {
  /** The whole document text after every accepted change. */
  onChange: (text: string) => void;
  /** Called on every change of the visual document, before it is reconciled. */
  onPendingChange?: () => void;
  /** Stores an image and answers its source; a rejection becomes the empty source. */
  uploadImage?: (file: File) => Promise<string>;
  /** Receives the localised notice when a visual change was refused and undone. */
  onFidelityIssue?: (message: string) => void;
}

export type SearchDirection = 'reset' | 'next' | 'previous';

export interface EditorController {
  load(text: string): Promise<void>;
  /**
   * Puts `text` in place of the current text by replacing only the span that
   * differs, in one change of the showing view: caret, focus and scroll stay,
   * and keys typed meanwhile are kept. A loading editor, or a change of the
   * front matter, loads the text instead.
   */
  replaceInPlace(text: string): Promise<void>;
  getMarkdown(): string;
  readonly isSourceMode: boolean;
  setSourceMode(on: boolean): Promise<void>;
  setFocusMode(on: boolean): void;
  setTypewriterMode(on: boolean): void;
  setReadingMode(on: boolean): void;
  readonly focusMode: boolean;
  readonly typewriterMode: boolean;
  readonly readingMode: boolean;
  revealSourceRange(start: number, end?: number): Promise<void>;
  getSourceSelection(): { start: number; end: number } | null;
  searchSource(query: string, direction?: SearchDirection): { current: number; total: number };
  getHeadingElements(): HTMLElement[];
  navigateToHeading(index: number): void;
  /**
   * Focuses the visual editor and replays one action taken in the reader: a
   * press puts the caret on the text it was on and keeps that block where it
   * was on screen; text and keys follow at the caret. Does nothing in source
   * or reading mode.
   */
  replayEditIntent(intent: EditIntent | null): void;
  destroy(): Promise<void>;
}

/** At most this many source matches are recorded. */
export const SOURCE_SEARCH_LIMIT = 2000;

// For an editor being torn down: its failures cannot reach the user's text.
const ignore = () => undefined;

/** A node view entry for no node type: replacing it makes the editor draw every node view anew. */
const RELABEL_KEY = 'brin-relabel';

/** How long a block pressed in the reader is held in place while the editor settles. */
const HOLD_MS = 1500;
const USER_SCROLL_EVENTS = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

/** Settles after the frame callbacks already requested have run (or after a second, where frames do not come, as in a hidden page). */
const afterFrame = () =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, 1000);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });

function pageElement(id: string): HTMLElement {
  const element = document.getElementById(id);
  if (!element) throw new Error(`Missing UI element #${id}`);
  return element;
}

export function createEditorController(options: EditorControllerOptions): EditorController {
  const editorRoot = pageElement('editor');
  const sourceRoot = pageElement('source-editor');
  const wrap = pageElement('editor-wrap');
  const regions = createWideContentRegions(editorRoot);

  let crepe: Crepe | null = null;
  let source: SourceView | null = null;
  let sourceMode = false;
  let focusMode = false;
  let typewriterMode = false;
  let readingMode = false;
  let ready = false;
  let destroyed = false;
  let generation = 0;
  let lastMarkdown = '';
  let frontMatter = '';
  let reconciler: FidelityReconciler | null = null;
  let pending = false;
  let flush: (() => void) | null = null;
  // Writes the visual document as Markdown, reusing the text of unchanged blocks.
  let serializeVisual: DocumentSerializer | null = null;
  let undoInProgress = false;
  let search: { query: string; matches: TextRange[]; index: number } = { query: '', matches: [], index: -1 };
  let focusBlock: Element | null = null;
  let blockStarts: BlockStarts | null = null;
  // Set while a replacement from outside is applied: it is not the user's pending change.
  let replacing = false;
  // The change listener skips transactions kept out of the undo history, so a
  // change it scheduled before a replacement would report the document as it
  // was then: the next report after a replacement reads the document itself.
  let replacedSinceReport = false;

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

  function handleChange(doc: ProseNode, editor: Crepe, loadGeneration: number): void {
    if (!ready || editor !== crepe || loadGeneration !== generation || !reconciler || !serializeVisual) return;
    if (replacedSinceReport) {
      replacedSinceReport = false;
      doc = visualDocument(editor);
    }
    const result = reconciler.reconcile(serializeVisual(doc));
    if (!result.safe) {
      if (undoInProgress) return;
      undoInProgress = true;
      options.onFidelityIssue?.(lookupMessage('compose.fidelityUndo'));
      queueMicrotask(() => {
        try {
          if (editor === crepe && loadGeneration === generation) editor.editor.action(callCommand(undoCommand.key));
        } finally {
          undoInProgress = false;
        }
      });
      return;
    }
    const whole = joinFrontMatter(frontMatter, result.markdown);
    const wasPending = pending;
    pending = false;
    if (whole !== lastMarkdown || wasPending) {
      lastMarkdown = whole;
      options.onChange(whole);
    }
  }

  function pendingTracker(editor: Crepe, loadGeneration: number) {
    return $prose(
      () =>
        new Plugin({
          view: () => ({
            update(view, previous) {
              if (replacing || !ready || editor !== crepe || loadGeneration !== generation || view.state.doc.eq(previous.doc)) return;
              pending = true;
              options.onPendingChange?.();
            },
          }),
        }),
    );
  }

  /** Records where the loaded body's top-level blocks start, from the parse of the load (later parses, as of pasted text, are not the document). */
  function blockStartRecorder(body: string) {
    let recorded = false;
    return $remark('brinBlockStarts', () => () => (tree: { children?: { position?: { start?: { offset?: number } } }[] }) => {
      if (recorded) return;
      recorded = true;
      blockStarts = { body, starts: (tree.children ?? []).map((child) => child.position?.start?.offset ?? null) };
    });
  }

  function applyReadingAttributes(): void {
    const root = proseRoot();
    if (!root || !crepe) return;
    crepe.setReadonly(readingMode);
    root.setAttribute('contenteditable', readingMode ? 'false' : 'true');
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

  async function loadVisual(text: string): Promise<void> {
    pending = false;
    flush = null;
    serializeVisual = null;
    if (destroyed) return;
    const loadGeneration = ++generation;
    ready = false;
    lastMarkdown = text;
    const split = splitFrontMatter(text);
    const loadReconciler = createFidelityReconciler(split.body);
    await destroyVisual();
    if (loadGeneration !== generation) return;
    editorRoot.replaceChildren();

    const editor = new Crepe({
      root: editorRoot,
      defaultValue: split.body,
      features: { [CrepeFeature.TopBar]: false, [CrepeFeature.AI]: false },
      featureConfigs: localizeEditorConfig({
        // The drawn caret measures the selection on every change and every
        // selection move, a layout of the page each time: the browser's own caret is used.
        [CrepeFeature.Cursor]: { virtual: false },
        [CrepeFeature.CodeMirror]: {
          // Code takes the page theme's colours (editor.css styles the
          // highlighter's classes) instead of the library's dark scheme.
          theme: syntaxHighlighting(classHighlighter),
          renderPreview: (language, content, apply) => renderMermaidCodePreview(language, content, apply),
        },
        // A local picture is shown once the program has read its file, never
        // requested from the page's server.
        [CrepeFeature.ImageBlock]: { onUpload: upload, inlineOnUpload: upload, blockOnUpload: upload, proxyDomURL: pendingImageSource },
      }),
    });
    crepe = editor;
    blockStarts = null;
    editor.editor.use(pendingTracker(editor, loadGeneration)).use(blockStartRecorder(split.body)).use(lazyNodeViews(() => wrap)).use(tableCellCaret).use(listOrder);
    // Table rows are written with one space around each cell, as people type
    // them: padding every column to its widest cell would rewrite the whole
    // table on each keystroke in a cell, which the fidelity guard must refuse.
    editor.editor.config((ctx) => ctx.set(remarkGFMPlugin.options.key, { tablePipeAlign: false }));
    editor.editor.config(useCodeBlockLanguages);
    editor.on((listener) => listener.updated((_ctx, doc) => handleChange(doc, editor, loadGeneration)));
    flush = () => handleChange(visualDocument(editor), editor, loadGeneration);

    try {
      // An empty paragraph (Enter pressed twice) is a blank line in Markdown,
      // not a "<br />" written into the user's text.
      await editor.editor.remove(remarkPreserveEmptyLinePlugin);
      // Heading ids are walked over the whole document on every change;
      // nothing in the editor links to them (the outline goes by position).
      await editor.editor.remove(syncHeadingIdPlugin);
      // Its numbering of ordered lists walks the whole document on every change: list-order.ts does the same for the changed blocks.
      await editor.editor.remove(syncListOrderPlugin);
      await editor.create();
      // List items put back, one frame after they are drawn, the selection
      // the editor had then: let that happen before anyone places the caret.
      await afterFrame();
    } catch (error) {
      if (crepe === editor) crepe = null;
      throw error;
    }
    if (destroyed || loadGeneration !== generation || crepe !== editor) {
      void editor.destroy().catch(ignore);
      if (crepe === editor) crepe = null;
      return;
    }
    regions.refresh();
    const root = proseRoot();
    serializeVisual = createBlockSerializer(editor.editor.ctx.get(serializerCtx));
    loadReconciler.initialize(serializeVisual(visualDocument(editor)), { allowLateSyntheticFinalNewline: root ? endsInTrailingBlock(root) : false });
    frontMatter = split.frontMatter;
    reconciler = loadReconciler;
    applyReadingAttributes();
    lastMarkdown = text;
    ready = true;
  }

  /**
   * Keeps `block` at `top` in the viewport while the editor's views finish
   * drawing (code and tables settle a moment after the text), until the user
   * scrolls or HOLD_MS have passed.
   */
  function holdInPlace(block: HTMLElement, top: number): void {
    const root = proseRoot();
    const align = () => {
      wrap.scrollTop += block.getBoundingClientRect().top - top;
    };
    align();
    if (!root || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(align);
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
    search = { query: '', matches: [], index: -1 };
    source = createSourceView(sourceRoot, text, {
      editable: !readingMode,
      onText: (next) => {
        lastMarkdown = next;
        options.onChange(next);
      },
    });
  }

  function getMarkdown(): string {
    if (sourceMode && source) return source.view.state.doc.toString();
    if (!ready) return lastMarkdown;
    if (pending) flush?.();
    return crepe && reconciler ? joinFrontMatter(frontMatter, reconciler.getMarkdown()) : lastMarkdown;
  }

  /**
   * Replaces the visual document's differing blocks by those parsed from the
   * new body, in one transaction kept out of the undo history, then takes the
   * new body as the fidelity guard's source. False when that cannot be done.
   */
  function replaceVisual(text: string): boolean {
    if (!ready || !crepe || !reconciler || !serializeVisual) return false;
    const split = splitFrontMatter(text);
    if (split.frontMatter !== frontMatter) return false;
    const editor = crepe;
    const view = editor.editor.ctx.get(editorViewCtx);
    const next = editor.editor.ctx.get(parserCtx)(split.body);
    if (!next) return false;
    const current = view.state.doc;
    const start = current.content.findDiffStart(next.content);
    if (start !== null) {
      let { a: endCurrent, b: endNext } = current.content.findDiffEnd(next.content)!;
      const overlap = start - Math.min(endCurrent, endNext);
      if (overlap > 0) {
        endCurrent += overlap;
        endNext += overlap;
      }
      replacing = true;
      try {
        view.dispatch(view.state.tr.replace(start, endCurrent, next.slice(start, endNext)).setMeta('addToHistory', false));
      } finally {
        replacing = false;
      }
    }
    const updated = createFidelityReconciler(split.body);
    const root = proseRoot();
    updated.initialize(serializeVisual(view.state.doc), { allowLateSyntheticFinalNewline: root ? endsInTrailingBlock(root) : false });
    reconciler = updated;
    pending = false;
    replacedSinceReport = true;
    lastMarkdown = text;
    regions.refresh();
    return true;
  }

  function readAnchor(): ReadingAnchor {
    const ratio = scrollRatio(wrap);
    if (sourceMode) {
      if (!source) return { ratio, text: '', position: 0 };
      const head = source.view.state.selection.main.head;
      return { ratio, position: head, text: anchorText(source.view.state.doc.lineAt(head).text) };
    }
    const block = topLevelBlock(proseRoot(), window.getSelection()?.anchorNode ?? null);
    return { ratio, text: block ? anchorText(block.textContent ?? '') : '' };
  }

  function restoreVisualAnchor(anchor: ReadingAnchor): void {
    requestAnimationFrame(() => {
      const block = findAnchorBlock([...(proseRoot()?.children ?? [])], anchor.text);
      if (block) block.scrollIntoView({ block: 'center' });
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
  // are drawn: a new set of node views makes the editor draw them all again.
  const stopLanguage = onLanguageChange(() => {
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
      if (sourceMode) {
        lastMarkdown = text;
        showSource(text);
        return;
      }
      await loadVisual(text);
    },

    async replaceInPlace(text) {
      if (sourceMode && source) {
        const before = source.view.state.doc.toString();
        if (before === text) return;
        let start = 0;
        const shorter = Math.min(before.length, text.length);
        while (start < shorter && before.charCodeAt(start) === text.charCodeAt(start)) start += 1;
        let suffix = 0;
        while (suffix < shorter - start && before.charCodeAt(before.length - 1 - suffix) === text.charCodeAt(text.length - 1 - suffix)) suffix += 1;
        lastMarkdown = text;
        source.view.dispatch({ changes: { from: start, to: before.length - suffix, insert: text.slice(start, text.length - suffix) } });
        return;
      }
      if (getMarkdown() === text) return;
      if (!replaceVisual(text)) await controller.load(text);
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
        ready = false;
        generation += 1;
        await destroyVisual();
        editorRoot.replaceChildren();
        editorRoot.hidden = true;
        sourceRoot.hidden = false;
        sourceMode = true;
        showSource(text);
        document.body.classList.add('source-mode');
        const position = findAnchorInSource(text, anchor.text);
        if (position !== null && source) selectInSource(source, position);
        else restoreScrollRatio(wrap, anchor.ratio);
        source?.view.focus();
        return;
      }
      destroySource();
      sourceRoot.hidden = true;
      editorRoot.hidden = false;
      document.body.classList.remove('source-mode');
      sourceMode = false;
      await loadVisual(text);
      restoreVisualAnchor(anchor);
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
      if (source) setSourceEditable(source, !on);
      if (on && document.activeElement instanceof HTMLElement) document.activeElement.blur();
    },

    async revealSourceRange(start, end) {
      if (!sourceMode) await controller.setSourceMode(true);
      if (!source) return;
      const length = source.view.state.doc.length;
      const startNumber = Number(start);
      const s = Number.isNaN(startNumber) || startNumber === 0 ? 0 : Math.min(length, Math.max(0, startNumber));
      const endNumber = Number(end);
      const e = Number.isNaN(endNumber) || endNumber === 0 ? s : Math.max(s, Math.min(length, endNumber));
      selectInSource(source, s, e);
      source.view.focus();
    },

    getSourceSelection() {
      if (!sourceMode || !source) return null;
      const { from, to } = source.view.state.selection.main;
      return { start: from, end: to };
    },

    searchSource(query, direction = 'reset') {
      if (!sourceMode || !source || !query) {
        search = { query: '', matches: [], index: -1 };
        return { current: 0, total: 0 };
      }
      if (query !== search.query) {
        const matches = findAllCaseInsensitive(source.view.state.doc.toString(), query, { locale: currentInterfaceLocale(), limit: SOURCE_SEARCH_LIMIT });
        search = { query, matches, index: matches.length > 0 ? 0 : -1 };
      } else if (search.matches.length > 0 && direction !== 'reset') {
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
      controller.getHeadingElements()[index]?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    },

    replayEditIntent(intent) {
      if (sourceMode || readingMode || !ready || !crepe) return;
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
      await destroyVisual();
      destroySource();
      regions.destroy();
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
