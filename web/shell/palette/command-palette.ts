// The command palette: a modal search box over the window that finds a
// command by a few typed letters and runs it. While it is open the rest of
// the page is inert.
import { overlayShown } from '../../core/overlay-layers';
import { rememberFocus } from '../../core/panel-overlay';
import { bindAttribute, bindText, lookupMessage, onLanguageChange, shortcutLabel } from '../../i18n';
import type { PaletteEntry } from './entries';
import { rankCommands } from './scoring';
import './palette.css';

export interface CommandPalette {
  /** Opens the palette; when it is already open, only focuses the input. */
  open(): void;
  close(): void;
  isOpen(): boolean;
}

const SVG = 'http://www.w3.org/2000/svg';

function magnifier(): SVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('width', '15');
  svg.setAttribute('height', '15');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const circle = document.createElementNS(SVG, 'circle');
  for (const [name, value] of Object.entries({ cx: '7', cy: '7', r: '4.5', fill: 'none', stroke: 'currentColor', 'stroke-width': '1.5' })) circle.setAttribute(name, value);
  const line = document.createElementNS(SVG, 'line');
  for (const [name, value] of Object.entries({ x1: '10.5', y1: '10.5', x2: '14', y2: '14', stroke: 'currentColor', 'stroke-width': '1.5' })) line.setAttribute(name, value);
  svg.append(circle, line);
  return svg;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

/**
 * Builds the palette over `entries` (appended to the body once) and answers
 * its operations. Entries whose action cannot run when the list is shown are
 * left out of it.
 */
export function createCommandPalette(entries: readonly PaletteEntry[]): CommandPalette {
  const overlay = element('div', { id: 'command-palette-overlay' });
  overlay.hidden = true;
  const dialog = element('div', { id: 'command-palette', role: 'dialog', 'aria-modal': 'true' });
  const row = element('div', { class: 'command-search-row' });
  const input = element('input', {
    id: 'command-input',
    type: 'search',
    role: 'combobox',
    autocomplete: 'off',
    spellcheck: 'false',
    'aria-autocomplete': 'list',
    'aria-controls': 'command-results',
    'aria-expanded': 'false',
  });
  const esc = element('kbd');
  esc.textContent = 'esc';
  row.append(magnifier(), input, esc);
  const list = element('div', { id: 'command-results', role: 'listbox' });
  const hints = element('footer', { class: 'command-hints' });
  const [choose, run, shortcut] = [element('span'), element('span'), element('span')];
  hints.append(choose, run, shortcut);
  dialog.append(row, list, hints);
  overlay.append(dialog);
  document.body.append(overlay);

  bindAttribute(dialog, 'aria-label', 'palette.search');
  bindAttribute(input, 'aria-label', 'palette.search');
  bindAttribute(input, 'placeholder', 'palette.placeholder');
  bindAttribute(list, 'aria-label', 'palette.available');
  bindText(choose, 'palette.choose');
  bindText(run, 'palette.run');
  bindText(shortcut, 'palette.shortcut', () => ({ shortcut: shortcutLabel('CmdOrCtrl+K') }));

  let results: PaletteEntry[] = [];
  let buttons: HTMLButtonElement[] = [];
  let active = 0;
  let returnFocus: (() => void) | null = null;
  let inertBefore: Array<[Element, boolean]> = [];
  let release = () => {};

  function setActive(index: number): void {
    if (!buttons.length) {
      active = 0;
      input.removeAttribute('aria-activedescendant');
      return;
    }
    active = Math.max(0, Math.min(index, buttons.length - 1));
    buttons.forEach((button, position) => {
      const on = position === active;
      button.classList.toggle('active', on);
      button.setAttribute('aria-selected', String(on));
    });
    input.setAttribute('aria-activedescendant', buttons[active].id);
    buttons[active].scrollIntoView?.({ block: 'nearest' });
  }

  function showResults(): void {
    results = rankCommands(
      entries.filter((entry) => entry.available?.() ?? true),
      input.value,
    );
    list.replaceChildren();
    buttons = [];
    if (!results.length) {
      const empty = element('p', { class: 'command-empty' });
      empty.textContent = lookupMessage('palette.empty');
      list.append(empty);
      setActive(0);
      return;
    }
    results.forEach((entry, index) => {
      const button = element('button', { type: 'button', id: `command-option-${index}`, role: 'option', class: 'command-option', 'aria-selected': 'false' });
      const label = element('strong');
      label.textContent = entry.label;
      const section = element('small');
      section.textContent = entry.section;
      button.append(label, section);
      if (entry.shortcut) {
        const keys = element('kbd');
        keys.textContent = shortcutLabel(entry.shortcut);
        button.append(keys);
      }
      button.addEventListener('mousemove', () => {
        if (active !== index) setActive(index);
      });
      button.addEventListener('click', () => runEntry(entry));
      list.append(button);
      buttons.push(button);
    });
    setActive(0);
  }

  function runEntry(entry: PaletteEntry): void {
    close();
    setTimeout(() => {
      Promise.resolve()
        .then(() => entry.run())
        .catch((error) => console.error('command failed', error));
    }, 0);
  }

  function open(): void {
    if (!overlay.hidden) {
      input.focus();
      return;
    }
    returnFocus = rememberFocus();
    inertBefore = [...document.body.children]
      .filter((child) => child !== overlay)
      .map((child) => [child, child.hasAttribute('inert')] as [Element, boolean]);
    for (const [child] of inertBefore) child.toggleAttribute('inert', true);
    overlay.hidden = false;
    // An overlay opening above the palette closes it first.
    release = overlayShown({ kind: 'palette', giveWay: close, isShown: () => overlay.isConnected && !overlay.hidden });
    input.setAttribute('aria-expanded', 'true');
    showResults();
    input.focus();
  }

  function close(): void {
    if (overlay.hidden) return;
    overlay.hidden = true;
    release();
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    input.value = '';
    for (const [child, wasInert] of inertBefore) {
      if (child.isConnected) child.toggleAttribute('inert', wasInert);
    }
    inertBefore = [];
    returnFocus?.();
    returnFocus = null;
  }

  input.addEventListener('input', showResults);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setActive(active + (event.key === 'ArrowDown' ? 1 : -1));
    } else if (event.key === 'Enter' && results[active] && buttons.length) {
      event.preventDefault();
      runEntry(results[active]);
    }
  });
  dialog.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== 'Tab') return;
    const focusable = [input, ...buttons.filter((button) => !button.disabled)];
    const last = focusable[focusable.length - 1];
    if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      input.focus();
    } else if (event.shiftKey && document.activeElement === input) {
      event.preventDefault();
      last.focus();
    }
  });
  overlay.addEventListener('mousedown', (event) => {
    if (event.target === overlay) close();
  });
  onLanguageChange(() => {
    if (!overlay.hidden) showResults();
  });

  return { open, close, isOpen: () => !overlay.hidden };
}
