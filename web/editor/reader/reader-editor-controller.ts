// One object with the editor controller's operations, whether the light
// reader or the editor is showing. The editor is created on the first edit
// and the reader comes back for the reading view.
import { createTaskQueue, logFailure, ReadOnlyError } from '../../core';
import { beginParse } from '../controller/parse-ahead';
import { holdTypedKeys, type KeyHold, type PressOnItsWay } from '../controller/switch-hold';
import { visualRefusal } from '../controller/visual-limits';
import { classifyEditIntent, type EditIntent } from './edit-intent';
import type { LightReader } from './light-reader';

/** What the reader/editor controller needs of an editor controller. */
export interface EditorSurface {
  load(text: string): Promise<unknown>;
  /** Gets ready, while the page is idle, to show `text` on a later `load` of it. */
  prepare?(text: string): Promise<unknown>;
  replaceInPlace(text: string): Promise<unknown>;
  /** Puts `text` in place of the current text as one step of the undo history. */
  applyReplacement(text: string): Promise<unknown>;
  getMarkdown(): string;
  readonly isSourceMode: boolean;
  readonly focusMode: boolean;
  readonly typewriterMode: boolean;
  readonly readingMode: boolean;
  setSourceMode(on: boolean): Promise<unknown>;
  setFocusMode(on: boolean): void;
  setTypewriterMode(on: boolean): void;
  setReadingMode(on: boolean): void;
  setReadOnly(reason: string | null): void;
  revealSourceRange(start: number, end?: number): Promise<unknown>;
  /** Shows the range in the view that is showing (visual or source). */
  revealLocation(start: number, end?: number): Promise<unknown>;
  getSourceSelection(): { start: number; end: number } | null;
  searchSource(query: string, direction?: 'reset' | 'next' | 'previous'): { current: number; total: number };
  navigateToHeading(index: number): void;
  destroy(): Promise<unknown>;
}

/** Whether someone waits for the editor now; `once` settles when someone first does. */
export type EditorWanted = (() => boolean) & { readonly once: Promise<void> };

type ReaderLike = Pick<LightReader, 'load'> & Partial<Omit<LightReader, 'load'>>;

export interface ReaderEditorControllerOptions<Editor extends EditorSurface> {
  reader: ReaderLike;
  createReader?: () => ReaderLike;
  /**
   * Creates the editor (not yet loaded). Called once the reader has painted
   * the first piece of a document, so the editor can prepare that document
   * before the first edit, or on the first edit if that comes first.
   * `wanted` tells, at any moment, whether someone is waiting for the editor
   * (an edit came), and its `once` settles when someone first does: what is
   * left of loading it then need not wait for idle moments.
   */
  loadEditor: (wanted: EditorWanted) => Promise<Editor>;
  currentMarkdown: () => string;
  focusEditor?: (editor: Editor, intent: EditIntent | null) => void;
  onActivated?: (editor: Editor) => void;
  onDeactivated?: () => void;
  /** Told when keys typed while no view could take them are held or handed over (`holdsEdits` may have changed). */
  onHeldKeysChange?: () => void;
}

export interface ReaderEditorController<Editor extends EditorSurface> {
  load(text: string): Promise<void>;
  /**
   * Puts `text` in place of the document: in the editor only the differing
   * span changes; the reader, or an editor still loading, loads it.
   */
  replaceInPlace(text: string): Promise<void>;
  /**
   * Puts `text` in place of the document as one step of the editor's undo
   * history, activating the editor first; in reading mode, or when the
   * editor or the loaded text changed first, the text is loaded instead.
   * Rejects with a `ReadOnlyError` while the text is held read-only.
   */
  applyReplacement(text: string): Promise<void>;
  getMarkdown(): string;
  readonly isSourceMode: boolean;
  readonly focusMode: boolean;
  readonly typewriterMode: boolean;
  readonly readingMode: boolean;
  readonly isActivated: boolean;
  /** Whether text typed in the reader, or held while no view could take it, is still on its way to the editor. */
  readonly holdsEdits: boolean;
  /** Activates and focuses the editor; null in reading mode. */
  requestEditing(intent: EditIntent | null): Promise<Editor | null>;
  /**
   * Settles once everything the user did in the reader, or typed while the
   * views switched, has reached the editor (at once when neither runs).
   * Commands wait for it, so a shortcut typed while the editor loads acts
   * after the text typed before it.
   */
  whenHandedOver(): Promise<void>;
  /**
   * Runs `make` (which makes a new document and opens it for editing,
   * answering whether it did) while holding the keys typed on the page or in
   * the views; then, when it answers true, hands them to the editor in the
   * order typed; when it answers false or fails, no new document is there to
   * take them. The control that has the focus (the one that asked) gives it
   * up to the page first. Commands wait for it as for a hand-over.
   */
  holdKeysWhile(make: () => Promise<boolean>): Promise<boolean>;
  /**
   * Holds the keys typed on the page or in the views until `arrived` settles
   * (a press on its way, which WebKit may deliver after keys typed later),
   * then, once what the press started has reached the editor, hands them to
   * the view that has the focus, in the order typed; `press` tells what was
   * pressed. Commands wait for it.
   */
  holdKeysUntil(arrived: Promise<void>, press?: PressOnItsWay): Promise<void>;
  /** Whether a hand-over or a switch of views is under way (`whenHandedOver` would wait). */
  readonly isHandingOver: boolean;
  /** Settles once the editor has prepared the document the reader shows (at once when nothing is being prepared). */
  whenPrepared(): Promise<void>;
  /** Resolves false when the editor or the loaded text changed before the switch ran. */
  setSourceMode(on: boolean): Promise<boolean>;
  setFocusMode(on: boolean): Promise<void>;
  setTypewriterMode(on: boolean): Promise<void>;
  setReadingMode(on: boolean): Promise<void>;
  /**
   * Keeps the user from changing the text while `reason` is the key of a
   * message saying why; null lets them again. The editor still shows the
   * text, takes changes given in code (`load`, `replaceInPlace`) and lets the
   * user select; every change the user makes in it is refused, and
   * `applyReplacement` rejects with a `ReadOnlyError`, in the reader as well.
   */
  setReadOnly(reason: string | null): void;
  /** The key of the message saying why the user may not change the text now, or null. */
  readonly readOnlyReason: string | null;
  revealSourceRange(start: number, end?: number): Promise<boolean>;
  /**
   * Activates the editor and shows the range in its view, visual or source,
   * without switching; resolves false when the editor or the loaded text
   * changed first.
   */
  revealLocation(start: number, end?: number): Promise<boolean>;
  getSourceSelection(): { start: number; end: number } | null;
  searchSource(query: string, direction?: 'reset' | 'next' | 'previous'): { current: number; total: number };
  navigateToHeading(index: number): void;
}

/**
 * The longest text whose parse begins as soon as the reader has painted its
 * first piece; a longer one's begins once the reader is complete: running all
 * through the reader's drawing, the parse of 1 MB slowed it by half again.
 */
const EARLY_PARSE_CHARS = 256_000;

/** The page's roots of the reader and of both editor views. */
const readerRoots = () => ['editor', 'source-editor'].flatMap((id) => document.getElementById(id) ?? []);

/** Types the text of `held` into the focused field, as the keys would have. */
function insertIntoField(held: readonly EditIntent[]): void {
  for (const intent of held) {
    const action = classifyEditIntent(intent);
    if (action.type === 'insert-text') document.execCommand('insertText', false, action.text);
  }
}

// For a view being torn down, and for waiting on work whose failure went to
// its own caller: neither can reach the user's text.
const ignore = () => undefined;

export function createReaderEditorController<Editor extends EditorSurface>(
  options: ReaderEditorControllerOptions<Editor>,
): ReaderEditorController<Editor> {
  if (!options?.reader || typeof options.reader.load !== 'function') throw new TypeError('A reader is required');
  if (typeof options.loadEditor !== 'function') throw new TypeError('An editor loader is required');
  if (typeof options.currentMarkdown !== 'function') throw new TypeError('A Markdown getter is required');

  let reader: ReaderLike = options.reader;
  let editor: Editor | null = null;
  let activation: Promise<Editor> | null = null;
  let loadGeneration = 0;
  let shownGeneration = -1;
  let latest: { text: string } | null = null;
  let reading = false;
  let readOnly: string | null = null;
  // The edit requests and view switches under way, and the reader whose queued attempts they come from.
  const requests = new Set<Promise<unknown>>();
  let handingReader: ReaderLike | null = null;
  // Keys held while no view can take them.
  const keyHolds = new Set<KeyHold>();
  // The holds of keys typed while a press was on its way: they never wait for one another.
  const pressHolds = new Set<Promise<unknown>>();
  const run = <T>(task: () => T | Promise<T>) => task();
  const editorChain = createTaskQueue<() => unknown, unknown>(run);
  const modeChain = createTaskQueue<() => unknown, unknown>(run);
  const onEditorChain = <T>(task: () => T | Promise<T>) => editorChain.enqueue(task) as Promise<T>;

  const latestText = () => (latest ? latest.text : options.currentMarkdown());

  // The editor made before its activation (after the reader's first paint, or by the first edit).
  let made: Promise<Editor> | null = null;
  // Settles the `once` of the editor being made.
  let editorWanted = () => {};
  function makeEditor(): Promise<Editor> {
    if (made) return made;
    const once = new Promise<void>((settle) => (editorWanted = settle));
    const wanted = Object.assign(() => activation !== null, { once });
    const making = Promise.resolve()
      .then(() => options.loadEditor(wanted))
      .then((created) => {
        if (!created || typeof created.load !== 'function') throw new TypeError('The editor loader returned an invalid controller');
        return created;
      });
    made = making;
    // A failed attempt is not kept: the next edit tries again.
    making.catch(() => {
      if (made === making) made = null;
    });
    return made;
  }

  /**
   * Begins the editor's parse of `text` in the worker, unless `text` is no
   * longer loaded, the editor came first, or the text opens in the source view.
   */
  function beginParseOf(text: string, generation: number): void {
    if (!editor && !activation && !reading && generation === loadGeneration && !visualRefusal(text)) beginParse(text);
  }

  /**
   * Once the reader's first piece of `text` is painted, fetches the editor
   * module and, for a text of at most EARLY_PARSE_CHARS, begins the editor's
   * parse, unless the editor came first. The module's style sheet, going into
   * the page, restyles what the reader shows: done while that is a screenful
   * rather than once the whole document is in.
   */
  function startEditorAfterPaint(text: string): void {
    if (editor || typeof requestAnimationFrame !== 'function') return;
    const generation = loadGeneration;
    requestAnimationFrame(() =>
      setTimeout(() => {
        if (editor || activation || reading) return;
        makeEditor().catch(ignore);
        if (text.length <= EARLY_PARSE_CHARS) beginParseOf(text, generation);
      }, 0),
    );
  }

  let preparing: Promise<void> = Promise.resolve();
  /**
   * Right after the reader showed a document, makes the editor and has it
   * prepare the text shown, unless another load or the editor came first.
   * The preparation's own steps wait for idle moments.
   */
  function prepareShown(): void {
    const generation = loadGeneration;
    const stillWanted = () => !editor && !activation && generation === loadGeneration && !reading;
    preparing = new Promise<void>((settle) => {
      setTimeout(() => {
        if (!stillWanted()) return settle();
        makeEditor()
          .then((created) => (stillWanted() ? created.prepare?.(latestText()) : undefined))
          .catch(ignore)
          .finally(settle);
      }, 0);
    });
  }

  function replaceReader(): void {
    if (!options.createReader) return;
    try {
      void Promise.resolve(reader.destroy?.()).catch(ignore);
    } catch {
      // A reader that fails to tear down is replaced all the same.
    }
    reader = options.createReader();
  }

  async function activate(): Promise<Editor> {
    if (editor) return editor;
    activation ??= (async () => {
      try {
        const created = await makeEditor();
        for (;;) {
          let generation: number;
          do {
            generation = loadGeneration;
            shownGeneration = generation;
            await created.load(latestText());
          } while (generation !== loadGeneration);
          await reader.waitForPendingComposition?.();
          if (generation === loadGeneration) break;
        }
        if (reading) created.setReadingMode(true);
        if (readOnly !== null) created.setReadOnly(readOnly);
        editor = created;
        try {
          reader.destroy?.();
        } catch {
          // The editor has replaced the reader; its teardown errors do not matter.
        }
        options.onActivated?.(created);
        return created;
      } catch (error) {
        replaceReader();
        shownGeneration = -1;
        void Promise.resolve(reader.load(latestText())).catch(logFailure('Showing the document in the reader'));
        throw error;
      } finally {
        activation = null;
      }
    })();
    editorWanted();
    return activation;
  }

  async function withEditor<T>(task: (active: Editor) => T | Promise<T>): Promise<T> {
    return task(await activate());
  }

  /** Runs `task` on the activated editor, in turn with its loads; false when the editor or the loaded text changed first. */
  async function onCurrentEditor(task: (active: Editor) => Promise<unknown>): Promise<boolean> {
    await modeChain.whenIdle();
    const active = await activate();
    const generation = loadGeneration;
    return onEditorChain(async () => {
      if (editor !== active || generation !== loadGeneration) return false;
      await task(active);
      return true;
    });
  }

  /**
   * Shows a place of the document: in reading mode the reader scrolls to it
   * (the editor is not brought back to show it), else the editor does, with `show`.
   */
  async function reveal(start: number, show: (active: Editor) => Promise<unknown>): Promise<boolean> {
    await modeChain.whenIdle();
    if (reading && !editor && options.createReader) {
      reader.revealOffset?.(start);
      return true;
    }
    return onCurrentEditor(show);
  }

  /**
   * Holds the keys typed on the page or in the views. The answer ends the
   * hold: with `replay`, the keys go to the editor in order (unless it is
   * gone or reading); without, nothing is there to take them.
   */
  function holdKeys(press: PressOnItsWay | null = null): (replay: boolean) => void {
    const hold = holdTypedKeys(readerRoots(), options.onHeldKeysChange, press);
    keyHolds.add(hold);
    return (replay) => {
      keyHolds.delete(hold);
      const held = hold.release();
      if (replay && !reading) {
        const focused = document.activeElement;
        // A press may have put the focus in a field of the page: the text typed after it goes there.
        if (press && focused instanceof HTMLElement && focused !== document.body && !readerRoots().some((root) => root.contains(focused))) {
          insertIntoField(held);
        } else if (editor) for (const intent of held) options.focusEditor?.(editor, intent);
      }
      if (held.length > 0) options.onHeldKeysChange?.();
    };
  }

  /** Settles once every hand-over and switch under way has ended, but the press holds. */
  async function othersHandedOver(): Promise<void> {
    for (;;) {
      const handing = handingReader;
      const others = [...requests].filter((request) => !pressHolds.has(request));
      if (!handing && others.length === 0) return;
      await Promise.allSettled([...others, handing?.whenIdle?.()]);
      if (handingReader === handing) handingReader = null;
    }
  }

  /** Counts `request` as under way until it settles. */
  function track<T>(request: Promise<T>): Promise<T> {
    requests.add(request);
    const forget = () => requests.delete(request);
    request.then(forget, forget);
    return request;
  }

  const controller: ReaderEditorController<Editor> = {
    async load(text) {
      latest = { text };
      const generation = ++loadGeneration;
      await modeChain.whenIdle();
      const active = editor;
      if (active) {
        await onEditorChain(async () => {
          if (editor !== active || generation !== loadGeneration) return;
          shownGeneration = generation;
          await active.load(text);
        });
      } else if (!reading && visualRefusal(text)) {
        // Such a text opens in the source view, and the reader would take as long to draw it: the view shows at once.
        await activate();
      } else {
        const shown = reader.load(text);
        startEditorAfterPaint(text);
        await shown;
        // A longer text's parse begins now, unless begun already.
        beginParseOf(text, generation);
        prepareShown();
      }
    },

    async replaceInPlace(text) {
      const active = editor;
      const replaced =
        !!active &&
        !activation &&
        shownGeneration === loadGeneration &&
        (await onEditorChain(async () => {
          if (editor !== active || shownGeneration !== loadGeneration) return false;
          await active.replaceInPlace(text);
          return true;
        }));
      if (!replaced) await controller.load(text);
    },

    async applyReplacement(text) {
      if (readOnly !== null) throw new ReadOnlyError(readOnly);
      const applied = !reading && (await onCurrentEditor((active) => active.applyReplacement(text)));
      if (!applied) await controller.load(text);
    },

    getMarkdown() {
      if (editor) return shownGeneration === loadGeneration ? editor.getMarkdown() : latestText();
      return options.currentMarkdown();
    },

    get isSourceMode() {
      return editor?.isSourceMode ?? false;
    },
    get focusMode() {
      return editor?.focusMode ?? false;
    },
    get typewriterMode() {
      return editor?.typewriterMode ?? false;
    },
    get readingMode() {
      return editor ? editor.readingMode : reading;
    },
    get isActivated() {
      return editor !== null;
    },
    get holdsEdits() {
      return !!(reader.holdsEdits || handingReader?.holdsEdits) || [...keyHolds].some((hold) => hold.holdsEdits);
    },
    get isHandingOver() {
      return handingReader !== null || requests.size > 0;
    },

    requestEditing(intent) {
      const generation = loadGeneration;
      if (!editor && reader.whenIdle) handingReader = reader;
      const request = (async () => {
        await modeChain.whenIdle();
        if (reading) return null;
        const active = await activate();
        await editorChain.whenIdle();
        if (editor === active && generation === loadGeneration && !reading) options.focusEditor?.(active, intent);
        return active;
      })();
      return track(request);
    },

    whenPrepared: () => preparing,

    async whenHandedOver() {
      for (;;) {
        const handing = handingReader;
        if (!handing && requests.size === 0) break;
        await Promise.allSettled([...requests, handing?.whenIdle?.()]);
        if (handingReader === handing) handingReader = null;
      }
    },

    setSourceMode(on) {
      // What is typed while the view switches (the editor made first from the reader, the visual view built) waits for it.
      const release = !reading ? holdKeys() : null;
      const switched = (async () => {
        try {
          await modeChain.whenIdle();
          const active = await activate();
          const generation = loadGeneration;
          return await onEditorChain(async () => {
            if (editor !== active || generation !== loadGeneration) return false;
            await active.setSourceMode(on);
            return true;
          });
        } finally {
          release?.(true);
        }
      })();
      // Keys typed during a switch wait for the view it shows: commands wait for them as for a hand-over.
      return track(switched);
    },

    holdKeysWhile(make) {
      // Keys typed into the control that asked would press it again, or go nowhere once it is disabled.
      const asking = document.activeElement;
      if (asking instanceof HTMLElement && !readerRoots().some((root) => root.contains(asking))) asking.blur();
      const release = holdKeys();
      const made = (async () => make())().then(
        (editing) => {
          release(editing);
          return editing;
        },
        (error: unknown) => {
          release(false);
          throw error;
        },
      );
      return track(made);
    },

    holdKeysUntil(arrived, press = { pressed: null }) {
      if (reading) return Promise.resolve();
      const release = holdKeys(press);
      const held = (async () => {
        try {
          await arrived;
          // A press in the reader starts a hand-over: the keys follow what it brings.
          await othersHandedOver();
        } finally {
          release(true);
        }
      })();
      pressHolds.add(held);
      const forget = () => pressHolds.delete(held);
      held.then(forget, forget);
      return track(held);
    },

    setFocusMode: (on) => withEditor((active) => active.setFocusMode(on)),
    setTypewriterMode: (on) => withEditor((active) => active.setTypewriterMode(on)),

    async setReadingMode(on) {
      reading = on;
      document.body.classList.toggle('reading-mode', on);
      await modeChain.enqueue(async () => {
        await activation?.catch(ignore);
        const wanted = reading;
        const active = editor;
        if (active && wanted && options.createReader) {
          await editorChain.whenIdle();
          active.getMarkdown();
          editor = null;
          made = null;
          shownGeneration = -1;
          await Promise.resolve()
            .then(() => active.destroy())
            .catch(ignore);
          reader = options.createReader();
          reader.setReadingMode?.(true);
          latest = { text: options.currentMarkdown() };
          await Promise.resolve(reader.load(latest.text)).catch(logFailure('Showing the document in the reader'));
          options.onDeactivated?.();
        } else if (active) {
          active.setReadingMode(wanted);
        } else {
          reader.setReadingMode?.(wanted);
          // Back from reading: the editor gets ready again for the next edit.
          if (!wanted) prepareShown();
        }
      });
    },

    setReadOnly(reason) {
      readOnly = reason;
      editor?.setReadOnly(reason);
    },

    get readOnlyReason() {
      return readOnly;
    },

    revealSourceRange: (start, end) => reveal(start, (active) => active.revealSourceRange(start, end)),
    revealLocation: (start, end) => reveal(start, (active) => active.revealLocation(start, end)),

    getSourceSelection: () => editor?.getSourceSelection() ?? null,
    searchSource: (query, direction) => editor?.searchSource(query, direction) ?? { current: 0, total: 0 },
    navigateToHeading(index) {
      if (editor) editor.navigateToHeading(index);
      else reader.navigateToHeading?.(index);
    },
  };
  return controller;
}
