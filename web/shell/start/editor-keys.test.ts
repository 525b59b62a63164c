// Application shortcuts against the editors' own keymaps: every accelerator of
// the action table that either editor also binds must stay the application's.
// On the desktop the native menu takes its accelerators before the page; the
// keys the page handles itself are stopped before an editor sees them.
import { keymap as codeMirrorKeymaps, type KeyBinding } from '@codemirror/view';
import { EditorView } from 'codemirror';
import { Crepe } from '@milkdown/crepe';
import { editorViewCtx, keymapCtx } from '@milkdown/kit/core';
import { describe, expect, test, vi } from 'vitest';
import { loadSourceLanguage } from '../../editor/controller/source-language';
import { ACTION_IDS, acceleratorFor, buildMenuTree, type MenuEntry } from '../menu';
import type { ShellHost } from '../lifecycle/host-members';
import { fakeHost, loadPage } from './start-fixture';
import { shell, startApp } from './start-app';

/** A chord in one spelling for both notations: "mod+shift+k" from "Shift-Mod-k" or "CmdOrCtrl+Shift+K". */
function normalise(name: string, separator: '-' | '+'): string {
  const parts = name.split(separator);
  let key = parts.pop() ?? '';
  if (key === '' && parts.at(-1) === '') key = separator;
  const modifiers = new Set(parts.filter(Boolean).map((part) => ({ cmdorctrl: 'mod', ctrl: 'mod', control: 'mod', c: 'mod', a: 'alt', s: 'shift' })[part.toLowerCase()] ?? part.toLowerCase()));
  return [...['mod', 'alt', 'shift'].filter((modifier) => modifiers.has(modifier)), key.toLowerCase()].join('+');
}

/** The event a keyboard sends for a normalised chord. */
function keyEvent(chord: string): KeyboardEvent {
  const parts = chord.split('+');
  const key = parts.pop()!;
  const code = /^[a-z]$/.test(key) ? `Key${key.toUpperCase()}` : /^[0-9]$/.test(key) ? `Digit${key}` : key === '/' ? 'Slash' : key;
  return new KeyboardEvent('keydown', {
    key: key.length === 1 ? key : key.charAt(0).toUpperCase() + key.slice(1),
    code,
    ctrlKey: parts.includes('mod'),
    altKey: parts.includes('alt'),
    shiftKey: parts.includes('shift'),
    bubbles: true,
    cancelable: true,
  });
}

/** The application's shortcuts: every accelerator of the table, and the page's F1, Mod+K (with or without Shift) and Mod+F. */
function applicationShortcuts(): string[] {
  const accelerators = ACTION_IDS.flatMap((id) => acceleratorFor(id) ?? []).map((accelerator) => normalise(accelerator, '+'));
  return [...new Set([...accelerators, 'mod+shift+k'])];
}

function nativeAccelerators(): Set<string> {
  const tree = buildMenuTree(
    { autosave: false, sourceMode: false, focusMode: false, typewriterMode: false, readingMode: false, recentFiles: [] },
    { platform: 'linux', message: (key) => key, locales: [], currentLocale: 'en', available: () => false },
  );
  const items = (entries: MenuEntry[]): MenuEntry[] => entries.flatMap((entry) => (entry.kind === 'submenu' ? items(entry.items) : [entry]));
  return new Set(items(tree).flatMap((entry) => ('accelerator' in entry && entry.accelerator ? [normalise(entry.accelerator, '+')] : [])));
}

/** The chords both editors of the running application (the browser edition, which matches every shortcut in the page) bind. */
async function editorKeymaps() {
  loadPage();
  await startApp({ ...fakeHost(), isNative: false, requestBrowserPersistence: async () => true } as unknown as ShellHost);
  await shell.commands!.actions.run({ action: 'source-mode' });
  // The view takes its Markdown language when it loads; it must be in, and not
  // arrive after the page is gone.
  await loadSourceLanguage(true);
  const source = EditorView.findFromDOM(document.querySelector<HTMLElement>('#source-editor .cm-editor')!)!;
  const sourceKeys = source.state
    .facet(codeMirrorKeymaps)
    .flat()
    .flatMap((binding: KeyBinding) => (binding.linux ?? binding.key ? [normalise(binding.linux ?? binding.key!, '-')] : []));

  // The visual editor's library with all of its features: a superset of the keys the application's editor binds.
  const root = document.body.appendChild(document.createElement('div'));
  const visual = new Crepe({ root, defaultValue: '# Welcome\n\nFirst line.\n' });
  await visual.create();
  const visualKeys = Object.keys(visual.editor.ctx.get(keymapCtx).build()).map((name) => normalise(name, '-'));
  return { source, sourceKeys, visual, visualKeys };
}

describe('application shortcuts and the editors', () => {
  test('every shortcut an editor also binds is the native menu’s or is stopped before the editor', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { source, sourceKeys, visual, visualKeys } = await editorKeymaps();
    const shortcuts = applicationShortcuts();
    const clashes = shortcuts.filter((chord) => sourceKeys.includes(chord) || visualKeys.includes(chord));
    // The clashes found in the real keymaps: toggle comment, search, delete line, inline code at least.
    expect(clashes).toEqual(expect.arrayContaining(['mod+/', 'mod+f', 'mod+shift+k', 'mod+e']));

    const native = nativeAccelerators();
    const pageDesktop = clashes.filter((chord) => !native.has(chord));
    expect(pageDesktop.sort()).toEqual(['mod+shift+k']);

    const visualDom = visual.editor.ctx.get(editorViewCtx).dom;
    const reached: string[] = [];
    for (const [name, dom] of [['source', source.contentDOM], ['visual', visualDom]] as const) {
      dom.addEventListener('keydown', (event) => reached.push(`${name} ${normalise([event.ctrlKey && 'Mod', event.altKey && 'Alt', event.shiftKey && 'Shift', event.key].filter(Boolean).join('-'), '-')}`));
    }
    const before = source.state.doc.toString();
    for (const chord of clashes) {
      source.contentDOM.dispatchEvent(keyEvent(chord));
      visualDom.dispatchEvent(keyEvent(chord));
    }
    expect(reached).toEqual([]);
    expect(source.state.doc.toString()).toBe(before);
    // A key that is not the application's still reaches the editor.
    source.contentDOM.dispatchEvent(keyEvent('mod+b'));
    expect(reached).toEqual(['source mod+b']);
  }, 60_000);
});
