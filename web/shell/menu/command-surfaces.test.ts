import { afterEach, describe, expect, test, vi } from 'vitest';
import { createCommandSurfaces, type CommandController, type CommandSurfaceOptions } from './command-surfaces';
import { createPendingPresses } from './pending-presses';

const FINDBAR = `<div id="findbar" role="search" hidden><input id="find-input"><span id="find-count"></span>
  <button id="find-prev"></button><button id="find-next"></button><button id="find-close"></button></div>`;

function options(overrides: Partial<CommandSurfaceOptions> = {}) {
  const saveDocument = vi.fn(async () => true);
  const openHelpPanel = vi.fn();
  const base: CommandSurfaceOptions = {
    browser: true,
    host: { setSettings: vi.fn(async () => undefined), reveal: vi.fn(), requestQuit: vi.fn() },
    lifecycle: {
      state: { path: '/w/talk.md', settings: { autosave: false }, markdown: '# One\n\n---\n\n# Two', bibliography: '' },
      newDocument: vi.fn(),
      openDocument: vi.fn(),
      saveDocument,
      openFolder: vi.fn(),
      attachBibliography: vi.fn(),
      reviewSourceChanges: vi.fn(),
      renderModeBadges: vi.fn(),
      requestMenuRefresh: vi.fn(),
      acceptEditorMarkdown: vi.fn(),
    },
    controller: () => null,
    sidebar: () => null,
    panels: { openHelpPanel },
    menuShell: null,
    ...overrides,
  };
  return { base, saveDocument, openHelpPanel };
}

const key = (init: KeyboardEventInit) => document.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.restoreAllMocks());

function startAll(base: CommandSurfaceOptions) {
  const surfaces = createCommandSurfaces(base);
  surfaces.startFindBar();
  surfaces.startReplacePanel();
  surfaces.startPalette();
  surfaces.startKeys();
  return surfaces;
}

test('the page keys reach the palette, the find bar, help and the browser chords', async () => {
  document.body.innerHTML = `<header id="titlebar"><button id="btn-commands">Commands</button></header>${FINDBAR}`;
  const { base, saveDocument, openHelpPanel } = options();
  const surfaces = startAll(base);
  expect(document.querySelector('#btn-commands kbd')).not.toBeNull();
  key({ key: 'F1' });
  key({ key: 'f', code: 'KeyF', ctrlKey: true });
  key({ key: 's', code: 'KeyS', ctrlKey: true });
  await tick();
  expect(openHelpPanel).toHaveBeenCalledWith('welcome');
  expect(surfaces.findBar!.isOpen()).toBe(true);
  expect(saveDocument).toHaveBeenCalled();
  key({ key: 'k', code: 'KeyK', ctrlKey: true });
  await tick();
  expect(surfaces.palette!.isOpen()).toBe(true);
});

test('until a surface has started, the action that opens it is unavailable; a page without the find bar keeps the rest', async () => {
  document.body.innerHTML = '<button id="btn-commands">Commands</button>';
  const surfaces = createCommandSurfaces(options().base);
  expect(surfaces.actions.available('command-palette')).toBe(false);
  expect(() => surfaces.startFindBar()).toThrow();
  surfaces.startPalette();
  expect(surfaces.actions.available('find')).toBe(false);
  expect(surfaces.actions.available('command-palette')).toBe(true);
  await surfaces.actions.run({ action: 'find' });
  await surfaces.actions.run({ action: 'command-palette' });
  expect(surfaces.palette!.isOpen()).toBe(true);
});

test('an opener added after start-up is offered and runs: the switch reads the registry, not a copy', async () => {
  document.body.innerHTML = '<button id="btn-commands">Commands</button>';
  const { base } = options();
  const panels: CommandSurfaceOptions['panels'] & { openTypography?: () => void } = { ...base.panels };
  const surfaces = createCommandSurfaces({ ...base, panels });
  expect(surfaces.actions.available('typography')).toBe(false);
  const openTypography = vi.fn();
  panels.openTypography = openTypography;
  expect(surfaces.actions.available('typography')).toBe(true);
  await surfaces.actions.run({ action: 'typography' });
  expect(openTypography).toHaveBeenCalledTimes(1);
});

test('keys pressed before start-up has finished wait for it, then run in the order pressed, with the openers registered meanwhile', async () => {
  document.body.innerHTML = `<button id="btn-commands">Commands</button>${FINDBAR}`;
  const { base, saveDocument } = options();
  const panels: CommandSurfaceOptions['panels'] & { openTypography?: () => void } = { ...base.panels };
  let finish = () => {};
  const started = new Promise<void>((resolve) => (finish = resolve));
  const order: string[] = [];
  saveDocument.mockImplementation(async () => (order.push('save'), true));
  const surfaces = createCommandSurfaces({ ...base, panels, started });
  surfaces.startKeys();
  key({ key: 's', code: 'KeyS', ctrlKey: true });
  key({ key: 'f', code: 'KeyF', ctrlKey: true });
  await tick();
  const typography = surfaces.actions.run({ action: 'typography' });
  await tick();
  expect(order).toEqual([]);
  // The surfaces and panels start after the keys were pressed.
  surfaces.startFindBar();
  panels.openTypography = () => order.push('typography');
  const findOpen = vi.spyOn(surfaces.findBar!, 'open').mockImplementation(() => void order.push('find'));
  finish();
  await typography;
  await tick();
  expect(order).toEqual(['save', 'find', 'typography']);
  expect(findOpen).toHaveBeenCalledTimes(1);
  await surfaces.actions.run({ action: 'save' });
  expect(order).toEqual(['save', 'find', 'typography', 'save']);
});

test('Present Document shows the current Markdown as slides titled by the document', async () => {
  document.body.innerHTML = '<button id="btn-commands">Commands</button>';
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const surfaces = createCommandSurfaces(options().base);
  await surfaces.actions.run({ action: 'presentation' });
  expect(document.getElementById('presentation-view-title')!.textContent).toBe('talk');
  expect(document.getElementById('presentation-view')!.textContent).toContain('One');
});

describe('a command that arrives before the press typed ahead of it', () => {
  const press = () => document.querySelector('p')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));

  function setUp() {
    document.body.innerHTML = '<p>Text</p><iframe></iframe>';
    const presses = createPendingPresses(window);
    // The reader: a press starts a hand-over that ends when the test says so.
    let handing: Promise<void> | null = null;
    let endHandOver = () => {};
    document.querySelector('p')!.addEventListener('pointerdown', () => {
      handing = new Promise<void>((resolve) => (endHandOver = resolve));
    });
    const controller = {
      get isHandingOver() {
        return handing !== null;
      },
      whenHandedOver: () => handing ?? Promise.resolve(),
    } as unknown as CommandController;
    const { base, saveDocument } = options({ presses, controller: () => controller });
    const surfaces = createCommandSurfaces(base);
    return { presses, surfaces, saveDocument, endHandOver: () => endHandOver() };
  }

  test.each([
    ['a pointerdown', ['pointerdown']],
    ['a mousedown alone (an earlier press still counts as held)', ['mousedown']],
    ['a pointerdown and its mousedown', ['pointerdown', 'mousedown']],
  ])('a press arriving as %s counts once', (_name, types) => {
    const { presses } = setUp();
    document.elementFromPoint = () => document.querySelector('p');
    presses.announce(5, 5);
    presses.announce(5, 5);
    const stamp = 1000 + types.length;
    for (const type of types) window.dispatchEvent(Object.defineProperty(new MouseEvent(type), 'timeStamp', { value: stamp }));
    expect(presses.pending).toBe(true);
    window.dispatchEvent(Object.defineProperty(new MouseEvent(types[0]), 'timeStamp', { value: stamp + 1 }));
    expect(presses.pending).toBe(false);
  });

  test('a press on its way is told once to those who hold keys for it; they are let go once it has arrived and been released', async () => {
    const { presses } = setUp();
    document.elementFromPoint = () => document.querySelector('p');
    const told = vi.fn();
    presses.onPending(told);
    presses.announce(5, 5);
    presses.announce(5, 5);
    expect(told).toHaveBeenCalledTimes(1);
    let released = false;
    void presses.whenReleased().then(() => (released = true));
    press();
    press();
    await tick();
    await tick();
    expect(released).toBe(false);
    window.dispatchEvent(new MouseEvent('pointerup'));
    await vi.waitFor(() => expect(released).toBe(true));
    presses.announce(5, 5);
    expect(told).toHaveBeenCalledTimes(2);
  });

  test('waits for the press, then for the hand-over it started', async () => {
    const { presses, surfaces, saveDocument, endHandOver } = setUp();
    document.elementFromPoint = () => document.querySelector('p');
    presses.announce(5, 5);
    const saved = surfaces.actions.run({ action: 'save' });
    await tick();
    expect(saveDocument).not.toHaveBeenCalled();
    press();
    await tick();
    await tick();
    expect(saveDocument).not.toHaveBeenCalled();
    endHandOver();
    await saved;
    expect(saveDocument).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['a press that arrived before its announcement', 'p', (announce: () => void) => (press(), announce())],
    ['a press on an embedded frame', 'iframe', (announce: () => void) => announce()],
    ['focus leaving the page', 'p', (announce: () => void) => (announce(), window.dispatchEvent(new FocusEvent('blur')))],
    ['a release with no press before it', 'p', (announce: () => void) => (announce(), window.dispatchEvent(new MouseEvent('pointerup')))],
  ])('%s holds no command back', async (_name, pressed, sequence) => {
    const { presses, surfaces, saveDocument, endHandOver } = setUp();
    document.elementFromPoint = () => document.querySelector(pressed);
    sequence(() => presses.announce(5, 5));
    endHandOver();
    expect(presses.pending).toBe(false);
    await surfaces.actions.run({ action: 'save' });
    expect(saveDocument).toHaveBeenCalledTimes(1);
  });
});
