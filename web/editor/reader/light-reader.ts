// The light reader: a static rendering of the document that looks like the
// visual editor. It loads no editor library; the first attempt to edit is
// handed over (queued while the editor loads) so no keystroke is lost.
import { afterNextFrame } from '../../core/idle-moment';
import { bindAttribute, bindText } from '../../i18n';
import { PENDING_MERMAID_SELECTOR, type MermaidRenderRecord } from '../../render/diagram-fence';
import { hydrateMermaid } from '../../render/mermaid-hydrate';
import { createWideContentRegions, type WideContentRegions } from '../wide-content/wide-content';
import { createCaptureField } from './capture-field';
import { readerCaretTarget } from './caret-target';
import { COMPOSING_KEYS, buildEditIntent, changesText, isEditIntentEvent, isUntakenShortcut, type EditIntent } from './edit-intent';
import { SOURCE_LINE_ATTRIBUTE, mayHoldMath, readerHtmlPieces, type MathRules } from './reader-markdown';
import { splitFrontMatter } from '../../render/front-matter';
import '../editor.css';

type Hydrator = (root: ParentNode) => Promise<MermaidRenderRecord[]>;

export interface LightReaderOptions {
  root?: HTMLElement | null;
  sourceRoot?: HTMLElement | null;
  /** Receives each edit attempt; answering (or resolving to) false stops the hand-over. */
  onEditIntent?: (intent: EditIntent) => unknown;
  /** Told when an edit attempt starts or stops waiting for the editor (`holdsEdits` may have changed). */
  onHeldKeysChange?: () => void;
  loadMermaidHydrator?: () => Promise<unknown> | unknown;
  /** Loads the math rules, asked for only when a document may hold math. */
  loadMathRules?: () => Promise<MathRules>;
  enhanceWideContent?: (root: HTMLElement) => WideContentRegions;
  /** The path of the document being shown, from which its wiki links find their notes; null when untitled. */
  documentPath?: () => string | null;
}

export interface LightReader {
  /** Renders `text`; resolves with one record per diagram (empty when the render went stale or diagrams failed). */
  load(text: string): Promise<MermaidRenderRecord[]>;
  /** Settles when an active composition capture ends; at once when there is none. */
  waitForPendingComposition(): Promise<void>;
  /** Settles when every edit attempt taken so far has been handed over (at once when none is under way). */
  whenIdle(): Promise<void>;
  /** Whether text the user typed is still waiting for the editor: the document then has unsaved changes. */
  readonly holdsEdits: boolean;
  setReadingMode(on: boolean): void;
  navigateToHeading(index: number): void;
  /** Scrolls to the block that shows `offset` of the loaded text (front matter included), once it is in. */
  revealOffset(offset: number): void;
  destroy(): void;
}

interface Capture {
  context: Omit<EditIntent, 'type' | 'key' | 'data' | 'inputType' | 'isComposing'>;
  composing: boolean;
  settle: () => void;
  done: Promise<void>;
}

const HANDED_EVENTS = ['pointerdown', 'keydown', 'beforeinput', 'compositionstart'] as const;
/** How many keys typed on the page before a press are kept for it. */
const EARLY_KEYS = 16;

// A long document is shown from its first screenful: the first piece is
// rendered before the first paint, the rest in short tasks after it.
const FIRST_PIECE_CHARS = 12_000;
const LATER_PIECE_CHARS = 16_000;
const SLICE_MS = 12;
const FIRST_FRAME_WAIT_MS = 100;

/** The line of the body (front matter left out, counted from 0) that `offset` of `text` lies on. */
function bodyLineAt(text: string, offset: number): number {
  const { frontMatter } = splitFrontMatter(text);
  const before = text.slice(frontMatter.length, Math.max(frontMatter.length, Math.min(offset, text.length)));
  return before.split('\n').length - 1;
}

/** The last block of `article` whose source starts at or before body line `line`. */
function blockAtLine(article: HTMLElement | null, line: number): Element | null {
  let found: Element | null = null;
  for (const block of article?.querySelectorAll(`[${SOURCE_LINE_ATTRIBUTE}]`) ?? []) {
    if (Number(block.getAttribute(SOURCE_LINE_ATTRIBUTE)) > line) break;
    found = block;
  }
  return found;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Renders the remaining pieces in tasks of about SLICE_MS and appends them to
 * `body` in batches of at least twice what is shown: each batch makes the
 * wide-content regions measure every block again, so few, growing batches
 * keep that cost near a single measurement. Resolves false when `stale`
 * stopped it.
 */
async function renderRemainingPieces(body: HTMLElement, shownChars: number, next: (chars: number) => string | null, stale: () => boolean): Promise<boolean> {
  await new Promise<void>((resolve) => afterNextFrame(resolve, FIRST_FRAME_WAIT_MS));
  const parser = document.createElement('template');
  let batch = document.createDocumentFragment();
  let batchChars = 0;
  let shown = shownChars;
  for (;;) {
    if (stale()) return false;
    const started = performance.now();
    do {
      const html = next(LATER_PIECE_CHARS);
      if (html === null) {
        body.append(batch);
        return true;
      }
      parser.innerHTML = html;
      batch.append(parser.content);
      batchChars += html.length;
    } while (performance.now() - started < SLICE_MS);
    if (batchChars >= 2 * shown) {
      body.append(batch);
      batch = document.createDocumentFragment();
      shown += batchChars;
      batchChars = 0;
    }
    await nextTask();
  }
}

export function createLightReader(options: LightReaderOptions = {}): LightReader {
  const root = options.root === undefined ? document.getElementById('editor') : options.root;
  const sourceRoot = options.sourceRoot === undefined ? document.getElementById('source-editor') : options.sourceRoot;
  if (!root || !sourceRoot) throw new TypeError('Reader roots are unavailable');
  const regions = (options.enhanceWideContent ?? createWideContentRegions)(root);
  const loadHydrator = options.loadMermaidHydrator ?? (() => hydrateMermaid);
  const loadMathRules = options.loadMathRules ?? (async () => (await import('./reader-math')).mathRules);
  let mathRules: Promise<MathRules | null> | null = null;

  let article: HTMLElement | null = null;
  let locked = false;
  let busy = false;
  let generation = 0;
  let queue: { intent: EditIntent; generation: number }[] = [];
  // The attempt on its way to the editor.
  let handing: EditIntent | null = null;
  let field: HTMLTextAreaElement | null = null;
  let capture: Capture | null = null;
  // Settles once the current document is completely in the article.
  let rendered: Promise<boolean> = Promise.resolve(true);
  // The text loaded last.
  let shownText = '';
  let destroyed = false;
  let idleWaiters: (() => void)[] = [];
  // Keys typed on the page while no hand-over runs, with the time they were typed.
  let earlyKeys: { intent: EditIntent; time: number }[] = [];

  function labelArticle(): void {
    if (!article) return;
    article.tabIndex = locked ? -1 : 0;
    bindAttribute(article, 'aria-label', locked ? 'compose.reading' : 'compose.reader');
  }

  async function handOver(intent: EditIntent): Promise<boolean> {
    if (locked) return false;
    queue.push({ intent, generation });
    options.onHeldKeysChange?.();
    if (busy) return true;
    busy = true;
    try {
      while (queue.length > 0) {
        const next = queue.shift()!;
        if (locked) return true;
        if (next.generation !== generation) continue;
        handing = next.intent;
        if ((await options.onEditIntent?.(next.intent)) === false) return false;
      }
      return true;
    } finally {
      queue = [];
      handing = null;
      busy = false;
      const waiters = idleWaiters;
      idleWaiters = [];
      for (const settle of waiters) settle();
      options.onHeldKeysChange?.();
    }
  }

  // Composition capture: dead keys and input methods compose into an
  // off-screen field; the composed text is handed over as one input.
  function captureField(): HTMLTextAreaElement {
    if (field) return field;
    const created = createCaptureField();
    created.addEventListener('compositionstart', () => {
      if (capture) capture.composing = true;
    });
    created.addEventListener('compositionend', (event) => {
      if (capture) deliverCapture(created.value || event.data || '', 'insertCompositionText');
    });
    created.addEventListener('input', (event) => {
      const input = event as InputEvent;
      if (!capture || capture.composing || input.isComposing) return;
      queueMicrotask(() => {
        if (capture) deliverCapture(created.value || input.data || '', input.inputType || 'insertText');
      });
    });
    created.addEventListener('blur', () => {
      if (capture) deliverCapture(created.value, capture.composing ? 'insertCompositionText' : 'insertText');
    });
    created.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !capture) return;
      endCapture();
      article?.focus({ preventScroll: true });
    });
    field = created;
    return created;
  }

  function startCapture(event: KeyboardEvent): void {
    if (capture || locked) return;
    const { type: _type, key: _key, data: _data, inputType: _inputType, isComposing: _composing, ...context } = buildEditIntent(event);
    let settle = () => {};
    const done = new Promise<void>((resolve) => (settle = resolve));
    capture = { context, composing: false, settle, done };
    captureField().focus({ preventScroll: true });
  }

  function deliverCapture(text: string, inputType: string): void {
    const active = capture;
    if (!active) return;
    if (text) void handOver({ ...active.context, type: 'beforeinput', key: null, data: text, inputType, isComposing: false });
    endCapture();
  }

  function endCapture(): void {
    const active = capture;
    if (!active) return;
    capture = null;
    if (field) field.value = '';
    active.settle();
  }

  const startsComposition = (event: Event): event is KeyboardEvent => {
    if (event.type !== 'keydown') return false;
    const key = event as KeyboardEvent;
    return COMPOSING_KEYS.has(key.key) && !key.defaultPrevented && !key.metaKey && !(key.ctrlKey && !key.altKey);
  };

  function take(event: Event): void {
    if (event.cancelable) event.preventDefault();
    if (busy) event.stopPropagation();
    const intent = buildEditIntent(event);
    if (event.type === 'pointerdown' && article) {
      const press = event as PointerEvent;
      intent.caret = readerCaretTarget(article, event.target, press.clientX, press.clientY);
      article.focus({ preventScroll: true });
    }
    void handOver(intent);
    if (event.type === 'pointerdown') handOverKeysTypedSince(event.timeStamp);
  }

  // WebKit delivers pointer and key events through separate queues, so on a
  // busy page keys typed just after a press can arrive before it. Events carry
  // the time they were made: a press takes along, after itself, the keys and
  // the shortcuts nothing on the page took, typed after it but arrived first.
  function keepEarlyKey(event: Event): void {
    if (event.type !== 'keydown' || event.target !== document.body || startsComposition(event) || !isEditIntentEvent(event, true)) return;
    keepEarly(event);
  }

  function keepEarly(event: Event): void {
    earlyKeys.push({ intent: buildEditIntent(event), time: event.timeStamp });
    if (earlyKeys.length > EARLY_KEYS) earlyKeys.shift();
  }

  function handOverKeysTypedSince(time: number): void {
    const typed = earlyKeys.filter((early) => early.time >= time);
    earlyKeys = [];
    for (const early of typed) void handOver(early.intent);
  }

  function onRootEvent(event: Event): void {
    if (locked) return;
    if (startsComposition(event)) {
      startCapture(event);
      return;
    }
    if (event.type === 'pointerdown' && busy) return;
    if (event.type === 'compositionstart' || !isEditIntentEvent(event, busy)) return;
    take(event);
  }

  // While a hand-over runs, typing anywhere on the page goes into the queue.
  function onPageEvent(event: Event): void {
    if (locked) return;
    if (!busy) {
      keepEarlyKey(event);
      return;
    }
    const target = event.target;
    if (capture && target === field) return;
    if (!(target === document.body || (field && target === field) || (target instanceof Node && root!.contains(target)))) return;
    if (startsComposition(event)) {
      event.preventDefault();
      event.stopPropagation();
      startCapture(event);
      return;
    }
    if (event.type === 'compositionstart' || !isEditIntentEvent(event, true)) return;
    take(event);
  }

  // Shortcuts typed while a hand-over runs (Ctrl+Z, Ctrl+B …) that nothing
  // on the page took are kept, to act in the editor after the typed text.
  function onUnhandledKey(event: KeyboardEvent): void {
    if (locked || !isUntakenShortcut(event)) return;
    const target = event.target;
    if (!busy) {
      if (target === document.body) keepEarly(event);
      return;
    }
    if (!(target === document.body || (field && target === field) || (target instanceof Node && root!.contains(target)))) return;
    event.preventDefault();
    void handOver(buildEditIntent(event));
  }

  // A press on link text was taken as an edit: the click that follows it must not follow the link.
  function onClick(event: MouseEvent): void {
    if (locked || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    if (event.target instanceof Element && event.target.closest('a')) event.preventDefault();
  }

  // The page's own key holds (a press on its way, a switch of views) listen
  // on the document, ahead of these: a key they hold is theirs alone to replay.
  const pageRoot = document.documentElement;
  for (const type of HANDED_EVENTS) root.addEventListener(type, onRootEvent);
  for (const type of HANDED_EVENTS) if (type !== 'pointerdown') pageRoot.addEventListener(type, onPageEvent, true);
  root.addEventListener('click', onClick);
  window.addEventListener('keydown', onUnhandledKey);

  function markDiagramsUnavailable(error: unknown): void {
    const reason = error instanceof Error ? error.message : String(error);
    for (const block of article?.querySelectorAll(PENDING_MERMAID_SELECTOR) ?? []) {
      block.setAttribute('data-brindlemar-mermaid', 'error');
      const status = block.querySelector('.mermaid-status');
      if (status) bindText(status, 'compose.diagramUnavailable', { reason });
    }
  }

  return {
    async load(text) {
      const loadGeneration = ++generation;
      shownText = text;
      queue = [];
      earlyKeys = [];
      endCapture();
      // Formulas are drawn from the first paint on; without the math rules they show as written.
      let math: MathRules | null = null;
      if (mayHoldMath(text)) {
        mathRules ??= loadMathRules().catch((error: unknown) => {
          console.error('Loading the math renderer failed:', error);
          mathRules = null;
          return null;
        });
        math = await mathRules;
        if (destroyed || loadGeneration !== generation) return [];
      }
      root.hidden = false;
      sourceRoot.hidden = true;
      root.replaceChildren();
      const page = document.createElement('div');
      page.className = 'milkdown brin-reader-page';
      const body = document.createElement('article');
      body.className = 'ProseMirror brin-reader';
      body.setAttribute('role', 'document');
      const next = readerHtmlPieces(text, math, options.documentPath?.() ?? null);
      const first = next(FIRST_PIECE_CHARS) ?? '';
      body.innerHTML = first;
      page.append(body);
      root.append(page);
      article = body;
      labelArticle();
      regions.refresh();
      const stale = () => destroyed || loadGeneration !== generation || !root.contains(body);
      // Busy until the last piece is in: searches over the page wait for it.
      body.setAttribute('aria-busy', 'true');
      const complete = renderRemainingPieces(body, first.length, next, stale).then((done) => {
        if (done) body.removeAttribute('aria-busy');
        return done;
      });
      rendered = complete;
      if (!(await complete) || !body.querySelector(PENDING_MERMAID_SELECTOR)) return [];
      try {
        const hydrate = (await loadHydrator()) as Hydrator;
        if (typeof hydrate !== 'function') throw new Error('The Mermaid renderer is unavailable.');
        if (stale()) return [];
        return await hydrate(body);
      } catch (error) {
        if (!stale()) markDiagramsUnavailable(error);
        return [];
      }
    },

    waitForPendingComposition: () => capture?.done ?? Promise.resolve(),

    whenIdle: () => (busy ? new Promise<void>((settle) => idleWaiters.push(settle)) : Promise.resolve()),
    get holdsEdits() {
      return (handing !== null && changesText(handing)) || queue.some(({ intent }) => changesText(intent));
    },

    setReadingMode(on) {
      locked = on;
      if (on) {
        queue = [];
        endCapture();
      }
      labelArticle();
      root.classList.toggle('brin-reader-locked', on);
    },

    navigateToHeading(index) {
      // Pieces arrive in order: a heading already present is the right one;
      // a later one is scrolled to once the document is complete.
      const shown = article;
      const heading = () => shown?.querySelectorAll('h1, h2, h3, h4, h5, h6')[index];
      const scroll = () => heading()?.scrollIntoView({ behavior: 'smooth', block: 'start' });
      if (heading()) scroll();
      else void rendered.then((complete) => complete && scroll());
    },

    revealOffset(offset) {
      const shown = article;
      const line = bodyLineAt(shownText, offset);
      const scroll = () => blockAtLine(shown, line)?.scrollIntoView({ block: 'start' });
      void rendered.then((complete) => complete && article === shown && scroll());
    },

    destroy() {
      destroyed = true;
      for (const type of HANDED_EVENTS) root.removeEventListener(type, onRootEvent);
      root.removeEventListener('click', onClick);
      for (const type of HANDED_EVENTS) pageRoot.removeEventListener(type, onPageEvent, true);
      window.removeEventListener('keydown', onUnhandledKey);
      endCapture();
      field?.remove();
      field = null;
      regions.destroy();
      root.classList.remove('brin-reader-locked');
    },
  };
}
