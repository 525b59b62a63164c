import { afterEach, expect, test, vi } from 'vitest';
import { startCommandSurfaces, type CommandSurfaceOptions } from './command-surfaces';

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

test('the page keys reach the palette, the find bar, help and the browser chords', async () => {
  document.body.innerHTML = `<header id="titlebar"><button id="btn-commands">Commands</button></header>${FINDBAR}`;
  const { base, saveDocument, openHelpPanel } = options();
  const surfaces = await startCommandSurfaces(base);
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

test('a page without the find bar still gets the palette and the keys', async () => {
  document.body.innerHTML = '<button id="btn-commands">Commands</button>';
  const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const surfaces = await startCommandSurfaces(options().base);
  expect(surfaces.findBar).toBeNull();
  expect(errors).toHaveBeenCalledWith('Start-up step "find bar" failed:', expect.any(Error));
  await surfaces.runAction({ action: 'find' });
  await surfaces.runAction({ action: 'command-palette' });
  expect(surfaces.palette!.isOpen()).toBe(true);
});

test('Present Document shows the current Markdown as slides titled by the document', async () => {
  document.body.innerHTML = '<button id="btn-commands">Commands</button>';
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const surfaces = await startCommandSurfaces(options().base);
  await surfaces.runAction({ action: 'presentation' });
  expect(document.getElementById('presentation-view-title')!.textContent).toBe('talk');
  expect(document.getElementById('presentation-view')!.textContent).toContain('One');
});
