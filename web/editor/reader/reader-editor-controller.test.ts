import { afterEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { createLightReader } from './light-reader';
import { createReaderEditorController, type EditorSurface, type EditorWanted } from './reader-editor-controller';

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => ((resolve = done), (reject = fail)));
  return { promise, resolve, reject };
}

function fakeReader() {
  return {
    load: vi.fn(async (_text: string) => []),
    destroy: vi.fn(),
    setReadingMode: vi.fn(),
    navigateToHeading: vi.fn(),
    revealOffset: vi.fn(),
    waitForPendingComposition: vi.fn(async () => {}),
  };
}

/** An editor whose loads finish when the test says so (or at once). */
function fakeEditor(shell: { text: string }, options: { slowLoads?: boolean } = {}) {
  const loads: { text: string; done: () => void }[] = [];
  let text = '';
  let pending: string | null = null;
  const editor: EditorSurface & { loads: typeof loads; typePending(value: string): void } = {
    loads,
    typePending(value) {
      pending = value;
    },
    load: vi.fn((value: string) => {
      text = value;
      if (!options.slowLoads) return Promise.resolve();
      const gate = deferred();
      loads.push({ text: value, done: () => gate.resolve() });
      return gate.promise;
    }),
    replaceInPlace: vi.fn(async (value: string) => {
      text = value;
    }),
    applyReplacement: vi.fn(async (value: string) => {
      text = value;
    }),
    getMarkdown: vi.fn(() => {
      if (pending !== null) {
        text = pending;
        shell.text = pending;
        pending = null;
      }
      return text;
    }),
    isSourceMode: false,
    focusMode: false,
    typewriterMode: false,
    readingMode: false,
    setSourceMode: vi.fn(async () => {}),
    setFocusMode: vi.fn(),
    setTypewriterMode: vi.fn(),
    setReadingMode: vi.fn(),
    setReadOnly: vi.fn(),
    revealSourceRange: vi.fn(async () => {}),
    revealLocation: vi.fn(async () => {}),
    getSourceSelection: vi.fn(() => ({ start: 1, end: 2 })),
    searchSource: vi.fn(() => ({ current: 1, total: 3 })),
    navigateToHeading: vi.fn(),
    destroy: vi.fn(async () => {}),
  };
  return editor;
}

afterEach(() => document.body.classList.remove('reading-mode'));

describe('creation', () => {
  test.each([
    [{}, 'A reader is required'],
    [{ reader: fakeReader() }, 'An editor loader is required'],
    [{ reader: fakeReader(), loadEditor: async () => ({}) }, 'A Markdown getter is required'],
  ])('missing options are type errors', (options, message) => {
    expect(() => createReaderEditorController(options as never)).toThrow(new TypeError(message));
  });
});

describe('reader and editor', () => {
  test('a replacement from outside goes to the reader as a load, to the active editor in place', async () => {
    const shell = { text: 'doc' };
    const reader = fakeReader();
    const editor = fakeEditor(shell);
    const controller = createReaderEditorController({ reader, loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.replaceInPlace('from a peer');
    expect(reader.load).toHaveBeenLastCalledWith('from a peer');
    shell.text = 'from a peer';
    await controller.requestEditing(null);
    vi.mocked(editor.load).mockClear();
    await controller.replaceInPlace('from a peer, again');
    expect(editor.replaceInPlace).toHaveBeenCalledWith('from a peer, again');
    expect(editor.load).not.toHaveBeenCalled();
    expect(controller.getMarkdown()).toBe('from a peer, again');
  });

  test('before the first edit everything goes to the reader; answers are the defaults', async () => {
    const reader = fakeReader();
    const loadEditor = vi.fn();
    const controller = createReaderEditorController({ reader, loadEditor, currentMarkdown: () => 'shell text' });
    await controller.load('doc');
    controller.navigateToHeading(2);
    expect(reader.load).toHaveBeenCalledWith('doc');
    expect(reader.navigateToHeading).toHaveBeenCalledWith(2);
    expect([controller.getMarkdown(), controller.isActivated, controller.isSourceMode, controller.getSourceSelection()]).toEqual(['shell text', false, false, null]);
    expect(controller.searchSource('x')).toEqual({ current: 0, total: 0 });
    expect(loadEditor).not.toHaveBeenCalled();
  });

  test('the first edit loads the editor once, replaces the reader and focuses with the intent', async () => {
    const shell = { text: 'doc' };
    const reader = fakeReader();
    const editor = fakeEditor(shell);
    const onActivated = vi.fn();
    const focusEditor = vi.fn();
    const loadEditor = vi.fn(async () => editor);
    const controller = createReaderEditorController({ reader, loadEditor, currentMarkdown: () => shell.text, onActivated, focusEditor });
    await controller.load('doc');
    const intent = { type: 'keydown', key: 'a' } as never;
    const [first, second] = await Promise.all([controller.requestEditing(intent), controller.requestEditing(null)]);
    expect(first).toBe(editor);
    expect(second).toBe(editor);
    expect(loadEditor).toHaveBeenCalledTimes(1);
    expect(editor.load).toHaveBeenCalledWith('doc');
    expect(reader.destroy).toHaveBeenCalled();
    expect(onActivated).toHaveBeenCalledWith(editor);
    expect(focusEditor.mock.calls.map((call) => call[1])).toEqual([intent, null]);
    expect(controller.isActivated).toBe(true);
    expect(controller.searchSource('x')).toEqual({ current: 1, total: 3 });
  });

  /** A controller over an editor that can prepare, with the shell holding `text`. */
  function preparingEditor(text: string) {
    const shell = { text };
    const editor = Object.assign(fakeEditor(shell), { prepare: vi.fn(async (_text: string) => undefined) });
    const loadEditor = vi.fn(async () => editor);
    return { editor, loadEditor, controller: createReaderEditorController({ reader: fakeReader(), loadEditor, currentMarkdown: () => shell.text }) };
  }

  test('right after the reader showed a document, without waiting for an idle moment, the editor is made and prepares the text shown last; the first edit uses it', async () => {
    vi.useFakeTimers();
    try {
      const { editor, loadEditor, controller } = preparingEditor('two');
      await controller.load('one');
      await controller.load('two');
      expect(loadEditor).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(editor.prepare.mock.calls).toEqual([['two']]);
      await controller.whenPrepared();
      expect(editor.prepare.mock.calls).toEqual([['two']]);
      await controller.requestEditing(null);
      expect(loadEditor).toHaveBeenCalledTimes(1);
      expect(editor.load).toHaveBeenCalledWith('two');
    } finally {
      vi.useRealTimers();
    }
  });

  test('the editor is fetched once the reader has painted its first piece, before the document is complete, and prepares only then', async () => {
    const shell = { text: 'doc' };
    const shown = deferred<[]>();
    const editor = Object.assign(fakeEditor(shell), { prepare: vi.fn(async (_text: string) => undefined) });
    const loadEditor = vi.fn(async () => editor);
    const reader = { ...fakeReader(), load: vi.fn(() => shown.promise) };
    const controller = createReaderEditorController({ reader, loadEditor, currentMarkdown: () => shell.text });
    const loading = controller.load('doc');
    expect(loadEditor).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(loadEditor).toHaveBeenCalledTimes(1));
    expect(editor.prepare).not.toHaveBeenCalled();
    shown.resolve([]);
    await loading;
    await vi.waitFor(() => expect(editor.prepare).toHaveBeenCalledWith('doc'), { timeout: 10_000 });
    expect(loadEditor).toHaveBeenCalledTimes(1);
  });

  test('the editor fetched after the first paint is not wanted yet; once an edit comes, its loader is told someone waits', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const fetched = deferred<typeof editor>();
    let wanted: EditorWanted = Object.assign(() => true, { once: Promise.resolve() });
    const loadEditor = vi.fn((isWanted: EditorWanted) => ((wanted = isWanted), fetched.promise));
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor, currentMarkdown: () => shell.text });
    await controller.load('doc');
    await vi.waitFor(() => expect(loadEditor).toHaveBeenCalledTimes(1));
    let told = false;
    void wanted.once.then(() => (told = true));
    await new Promise((later) => setTimeout(later, 0));
    expect([wanted(), told]).toEqual([false, false]);
    const editing = controller.requestEditing(null);
    await vi.waitFor(() => expect([wanted(), told]).toEqual([true, true]));
    fetched.resolve(editor);
    expect(await editing).toBe(editor);
    expect(loadEditor).toHaveBeenCalledTimes(1);
  });

  test('an edit before the preparation begins makes the editor once and prepares nothing', async () => {
    vi.useFakeTimers();
    try {
      const { editor, loadEditor, controller } = preparingEditor('doc');
      await controller.load('doc');
      await controller.requestEditing(null);
      await vi.runAllTimersAsync();
      await controller.whenPrepared();
      expect(loadEditor).toHaveBeenCalledTimes(1);
      expect(editor.prepare).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  test('whenHandedOver waits for the reader to deliver every attempt to the editor', async () => {
    const shell = { text: 'doc' };
    const gate = deferred();
    const reader = { ...fakeReader(), whenIdle: vi.fn(() => gate.promise) };
    const editor = fakeEditor(shell, { slowLoads: true });
    const focusEditor = vi.fn();
    const controller = createReaderEditorController({ reader, loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor });
    await controller.load('doc');
    let handedOver = false;
    await expect(controller.whenHandedOver()).resolves.toBeUndefined();
    const editing = controller.requestEditing({ type: 'keydown', key: 'a' } as never);
    void controller.whenHandedOver().then(() => (handedOver = true));
    await vi.waitFor(() => expect(editor.loads).toHaveLength(1));
    editor.loads[0].done();
    await editing;
    expect(focusEditor).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    expect(handedOver).toBe(false);
    gate.resolve();
    await vi.waitFor(() => expect(handedOver).toBe(true));
  });

  test('two loads while the editor activates: the editor ends with the second text', async () => {
    const shell = { text: '' };
    const editor = fakeEditor(shell, { slowLoads: true });
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.load('one');
    const editing = controller.requestEditing(null);
    await vi.waitFor(() => expect(editor.loads).toHaveLength(1));
    void controller.load('two');
    editor.loads[0].done();
    await vi.waitFor(() => expect(editor.loads).toHaveLength(2));
    editor.loads[1].done();
    await editing;
    expect(editor.loads.map((load) => load.text)).toEqual(['one', 'two']);
    expect(controller.getMarkdown()).toBe('two');
  });

  test('a failed activation restores a fresh reader with the latest text and reaches the caller', async () => {
    const first = fakeReader();
    const fresh = fakeReader();
    const controller = createReaderEditorController({
      reader: first,
      createReader: () => fresh,
      loadEditor: async () => ({ nothing: true }) as never,
      currentMarkdown: () => 'shell',
    });
    await controller.load('latest');
    await expect(controller.requestEditing(null)).rejects.toThrow(new TypeError('The editor loader returned an invalid controller'));
    expect(first.destroy).toHaveBeenCalled();
    expect(fresh.load).toHaveBeenCalledWith('latest');
    expect(controller.isActivated).toBe(false);
  });

  test('reading mode flushes the pending change, replaces the editor by a locked reader, and refuses editing', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const fresh = fakeReader();
    const onDeactivated = vi.fn();
    const controller = createReaderEditorController({
      reader: fakeReader(),
      createReader: () => fresh,
      loadEditor: async () => editor,
      currentMarkdown: () => shell.text,
      onDeactivated,
    });
    await controller.load('doc');
    await controller.requestEditing(null);
    editor.typePending('doc, edited');
    await controller.setReadingMode(true);
    expect(document.body.classList.contains('reading-mode')).toBe(true);
    expect(editor.destroy).toHaveBeenCalled();
    expect(fresh.setReadingMode).toHaveBeenCalledWith(true);
    expect(fresh.load).toHaveBeenCalledWith('doc, edited');
    expect(onDeactivated).toHaveBeenCalled();
    expect([controller.isActivated, controller.readingMode]).toEqual([false, true]);
    await expect(controller.requestEditing(null)).resolves.toBeNull();
    // The next note, and a place in it a link names, show in the locked reader: the editor stays away.
    await controller.load('next note');
    await expect(controller.revealLocation(4, 6)).resolves.toBe(true);
    await expect(controller.revealSourceRange(2)).resolves.toBe(true);
    expect(fresh.load).toHaveBeenLastCalledWith('next note');
    expect(fresh.revealOffset.mock.calls).toEqual([[4], [2]]);
    expect(controller.isActivated).toBe(false);
    expect(editor.load).toHaveBeenCalledTimes(1);

    await controller.setReadingMode(false);
    expect(fresh.setReadingMode).toHaveBeenLastCalledWith(false);
    expect(controller.isActivated).toBe(false);
  });

  test('read-only set while the reader shows holds the editor made later, and lifting it reaches that editor', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.load('doc');
    controller.setReadOnly('collaboration.youCanViewButNotEdit');
    await controller.requestEditing(null);
    expect(editor.setReadOnly).toHaveBeenCalledWith('collaboration.youCanViewButNotEdit');
    controller.setReadOnly(null);
    expect(editor.setReadOnly).toHaveBeenLastCalledWith(null);
  });

  test.each([
    ['the reader', false],
    ['reading mode', true],
  ])('held read-only, a replacement asked while %s shows is refused with the reason and loads nothing', async (_shown, readingMode) => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.load('doc');
    if (readingMode) await controller.setReadingMode(true);
    controller.setReadOnly('collaboration.youCanCommentButNotEdit');
    const refused = await controller.applyReplacement('changed').catch((error: unknown) => error);
    expect(refused).toEqual(expect.objectContaining({ name: 'ReadOnlyError', messageKey: 'collaboration.youCanCommentButNotEdit' }));
    expect([controller.readOnlyReason, controller.getMarkdown(), vi.mocked(editor.load).mock.calls, vi.mocked(editor.applyReplacement).mock.calls]).toEqual(['collaboration.youCanCommentButNotEdit', 'doc', [], []]);
    controller.setReadOnly(null);
    await expect(controller.applyReplacement('changed')).resolves.toBeUndefined();
  });

  test('back from reading mode, the editor is made again and prepares the text shown', async () => {
    vi.useFakeTimers();
    try {
      const shell = { text: 'doc' };
      const made: ReturnType<typeof fakeEditor>[] = [];
      const loadEditor = vi.fn(async () => {
        made.push(Object.assign(fakeEditor(shell), { prepare: vi.fn(async (_text: string) => undefined) }));
        return made[made.length - 1];
      });
      const controller = createReaderEditorController({ reader: fakeReader(), createReader: fakeReader, loadEditor, currentMarkdown: () => shell.text });
      await controller.load('doc');
      await controller.requestEditing(null);
      made[0].typePending('doc, edited');
      await controller.setReadingMode(true);
      await vi.runAllTimersAsync();
      expect(loadEditor).toHaveBeenCalledTimes(1);

      await controller.setReadingMode(false);
      await vi.runAllTimersAsync();
      await controller.whenPrepared();
      expect(loadEditor).toHaveBeenCalledTimes(2);
      expect(made[1].prepare).toHaveBeenCalledWith('doc, edited');
      await controller.requestEditing(null);
      expect(made[1].load).toHaveBeenCalledWith('doc, edited');
    } finally {
      vi.useRealTimers();
    }
  });

  test('source switches and reveals activate the editor and run on it', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.load('doc');
    await expect(controller.setSourceMode(true)).resolves.toBe(true);
    expect(editor.setSourceMode).toHaveBeenCalledWith(true);
    await expect(controller.revealSourceRange(3, 5)).resolves.toBe(true);
    expect(editor.revealSourceRange).toHaveBeenCalledWith(3, 5);
    await expect(controller.revealLocation(7, 9)).resolves.toBe(true);
    expect(editor.revealLocation).toHaveBeenCalledWith(7, 9);
  });

  test('keys typed while a switch to the source view makes the editor wait for it, in order, count as unsaved, and commands wait for them', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell, { slowLoads: true });
    const focusEditor = vi.fn();
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor });
    await controller.load('doc');
    const switching = controller.setSourceMode(true);
    expect(controller.isHandingOver).toBe(true);
    let handedOver = false;
    void controller.whenHandedOver().then(() => (handedOver = true));
    const typed = ['L', 'Enter'].map((key) => new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    for (const event of typed) document.body.dispatchEvent(event);
    expect(typed.every((event) => event.defaultPrevented)).toBe(true);
    // Held text is unsaved.
    expect(controller.holdsEdits).toBe(true);
    await vi.waitFor(() => expect(editor.loads).toHaveLength(1));
    expect(focusEditor).not.toHaveBeenCalled();
    editor.loads[0].done();
    await expect(switching).resolves.toBe(true);
    expect(editor.setSourceMode).toHaveBeenCalledWith(true);
    expect(focusEditor.mock.calls.map(([, intent]) => intent.key)).toEqual(['L', 'Enter']);
    expect(controller.holdsEdits).toBe(false);
    await vi.waitFor(() => expect(handedOver).toBe(true));
    expect(controller.isHandingOver).toBe(false);
    // Once the switch is done the keys are the page's again.
    const later = new KeyboardEvent('keydown', { key: 'x', bubbles: true, cancelable: true });
    document.body.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
  });

  test('keys typed while a press is on its way wait for it and for the hand-over it starts, then reach the editor in order, or the field it focused', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const focusEditor = vi.fn();
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor });
    await controller.load('doc');
    const type = (...keys: string[]) => {
      const typed = keys.map((key) => new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      for (const event of typed) document.body.dispatchEvent(event);
      return typed.every((event) => event.defaultPrevented);
    };
    // The press arrives and starts a hand-over from the reader, which the keys wait for.
    const arrived = deferred();
    const holding = controller.holdKeysUntil(arrived.promise);
    expect(type('a', 'b')).toBe(true);
    const activating = controller.requestEditing(null);
    arrived.resolve();
    await activating;
    await holding;
    expect(focusEditor.mock.calls.map(([, intent]) => intent?.key ?? 'press')).toEqual(['press', 'a', 'b']);
    expect(type('c')).toBe(false);

    // A press that put the focus into a field of the page: the text goes there.
    const field = document.body.appendChild(document.createElement('input'));
    onTestFinished(() => field.remove());
    const execCommand = vi.fn(() => true);
    document.execCommand = execCommand;
    const second = deferred();
    const holdingAgain = controller.holdKeysUntil(second.promise);
    expect(type('x', 'y')).toBe(true);
    field.focus();
    second.resolve();
    await holdingAgain;
    expect(execCommand.mock.calls).toEqual([
      ['insertText', false, 'x'],
      ['insertText', false, 'y'],
    ]);
    expect(focusEditor).toHaveBeenCalledTimes(3);
  });

  test.each([
    ['a key', { key: 'a' }, 'a'],
    ['a shortcut', { key: 'b', ctrlKey: true }, 'Ctrl+b'],
  ])('%s that overtakes the press it was typed after, in the reader, reaches the editor once, after the press', async (_name, init, first) => {
    document.body.innerHTML = '<div id="editor"></div><div id="source-editor"></div>';
    onTestFinished(() => document.body.replaceChildren());
    const shell = { text: 'Hello' };
    const editor = fakeEditor(shell);
    const focusEditor = vi.fn();
    const regions = { refresh: vi.fn(), destroy: vi.fn() };
    // The reader's hand-over and the hold of a press both see every key typed on the page.
    const reader = createLightReader({ enhanceWideContent: () => regions, onEditIntent: (intent) => controller.requestEditing(intent).then(() => true) });
    const controller = createReaderEditorController({ reader, loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor });
    onTestFinished(() => reader.destroy());
    await controller.load('Hello');
    // Event times as the engine stamps them: when the user acted, not when the page got the event.
    const at = <E extends Event>(event: E, time: number) => Object.defineProperty(event, 'timeStamp', { value: time });
    const key = (target: Element, options: KeyboardEventInit, time: number) =>
      target.dispatchEvent(at(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...options }), time));
    // The press is announced; the first key typed after it arrives before it, the others after.
    const arrived = deferred();
    const holding = controller.holdKeysUntil(arrived.promise);
    key(document.body, init, 300);
    const paragraph = document.querySelector('#editor .brin-reader p')!;
    paragraph.dispatchEvent(at(new MouseEvent('pointerdown', { button: 0, bubbles: true, cancelable: true }), 200));
    for (const [index, name] of ['c', 'd'].entries()) key(document.activeElement ?? document.body, { key: name }, 310 + index);
    arrived.resolve();
    await holding;
    await controller.whenHandedOver();
    const replayed = focusEditor.mock.calls.map(([, intent]) => (intent ? `${intent.ctrlKey ? 'Ctrl+' : ''}${intent.key ?? intent.type}` : 'focus'));
    expect(replayed).toEqual(['pointerdown', first, 'c', 'd']);
  });

  test('keys typed while the visual view is built again after the source view wait for it', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const focusEditor = vi.fn();
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor });
    await controller.load('doc');
    await controller.setSourceMode(true);
    const built = deferred();
    vi.mocked(editor.setSourceMode).mockImplementationOnce(() => built.promise);
    const switching = controller.setSourceMode(false);
    await vi.waitFor(() => expect(editor.setSourceMode).toHaveBeenLastCalledWith(false));
    const typed = new KeyboardEvent('keydown', { key: 'z', bubbles: true, cancelable: true });
    document.body.dispatchEvent(typed);
    expect(typed.defaultPrevented).toBe(true);
    expect(focusEditor).not.toHaveBeenCalled();
    built.resolve();
    await switching;
    expect(focusEditor.mock.calls.map(([, intent]) => intent.key)).toEqual(['z']);
  });

  test.each([
    ['is open for editing', true, ['a', 'Enter', 'b']],
    ['was not made', false, []],
  ])('keys typed while a new document is made are held, and reach the editor in order once it %s', async (_outcome, made, replayed) => {
    const shell = { text: 'old' };
    const editor = fakeEditor(shell);
    const focusEditor = vi.fn();
    const onHeldKeysChange = vi.fn();
    const controller = createReaderEditorController({ reader: fakeReader(), loadEditor: async () => editor, currentMarkdown: () => shell.text, focusEditor, onHeldKeysChange });
    await controller.load('old');
    await controller.requestEditing(null);
    // The button that asked gives up the focus: Enter would press it again.
    const asking = document.body.appendChild(document.createElement('button'));
    asking.focus();
    const making = deferred<boolean>();
    const holding = controller.holdKeysWhile(() => making.promise);
    expect(document.activeElement).toBe(document.body);
    asking.remove();
    let handedOver = false;
    void controller.whenHandedOver().then(() => (handedOver = true));
    const typed = ['a', 'Enter', 'b'].map((key) => new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    for (const event of typed) document.body.dispatchEvent(event);
    expect(typed.every((event) => event.defaultPrevented)).toBe(true);
    expect([controller.holdsEdits, onHeldKeysChange.mock.calls.length]).toEqual([true, 3]);
    if (made) await controller.load('');
    focusEditor.mockClear();
    making.resolve(made);
    await expect(holding).resolves.toBe(made);
    expect(focusEditor.mock.calls.map(([, intent]) => intent.key)).toEqual(replayed);
    expect([controller.holdsEdits, onHeldKeysChange.mock.calls.length]).toEqual([false, 4]);
    await vi.waitFor(() => expect(handedOver).toBe(true));
    // Once the new document is there the keys are the page's again.
    const later = new KeyboardEvent('keydown', { key: 'x', bubbles: true, cancelable: true });
    document.body.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
  });

  test('a replacement activates the editor and goes into its history; in reading mode the reader loads it', async () => {
    const shell = { text: 'doc' };
    const editor = fakeEditor(shell);
    const reader = fakeReader();
    const controller = createReaderEditorController({ reader, loadEditor: async () => editor, currentMarkdown: () => shell.text });
    await controller.load('doc');
    await controller.applyReplacement('replaced');
    expect(editor.applyReplacement).toHaveBeenCalledWith('replaced');
    expect(controller.isActivated).toBe(true);

    await controller.setReadingMode(true);
    await controller.applyReplacement('read');
    expect(editor.applyReplacement).toHaveBeenCalledTimes(1);
    expect(controller.getMarkdown()).toBe('read');
  });
});
