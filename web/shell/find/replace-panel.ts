// The replace panel: finds and replaces in the document's Markdown source and
// hands the changed text back as an ordinary document change. The panel lets
// pointer events through around it, so the document stays usable.
import { rememberFocus } from '../../core/panel-overlay';
import { historyKey } from '../../core/history-keys';
import { ReadOnlyError } from '../../core/read-only';
import { bindAttribute, bindText } from '../../i18n';
import { splitFrontMatter } from '../../render/front-matter';
import { clearFindHighlights, findSearchRoot, highlightMatches } from './highlight-search';
import { countMatches, replaceMatches, type FindOptions } from './find-pattern';
import './find.css';

export interface ReplacePanelOptions {
  /** The document's current Markdown. */
  getMarkdown(): string;
  /** Loads the new Markdown into the editor as a document change; answers true. */
  onApply(markdown: string): Promise<boolean> | boolean;
}

export interface ReplacePanel {
  open(): void;
  close(): void;
}

const OPTIONS: Array<[keyof FindOptions, string]> = [
  ['matchCase', 'replace.case'],
  ['wholeWord', 'replace.words'],
  ['regex', 'replace.pattern'],
];

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function textField(labelKey: string, attribute: string): { label: HTMLLabelElement; input: HTMLInputElement } {
  const label = element('label', { class: 'replace-field' });
  const caption = element('span');
  bindText(caption, labelKey);
  const input = element('input', { type: 'text', spellcheck: 'false', autocomplete: 'off', [attribute]: '' });
  label.append(caption, input);
  return { label, input };
}

/** Builds the panel (appended to the body once) and answers `open` and `close`. */
export function createReplacePanel(options: ReplacePanelOptions): ReplacePanel {
  const overlay = element('div', { id: 'replace-overlay' });
  overlay.hidden = true;
  const panel = element('div', { id: 'replace-panel', role: 'dialog', 'aria-labelledby': 'replace-title' });
  const header = element('header');
  const source = element('small');
  bindText(source, 'replace.source');
  const title = element('h2', { id: 'replace-title' });
  bindText(title, 'replace.title');
  const closeButton = element('button', { type: 'button', 'data-close': '' });
  closeButton.textContent = '✕';
  bindAttribute(closeButton, 'aria-label', 'replace.close');
  header.append(source, title, closeButton);

  const find = textField('replace.find', 'data-find');
  const replace = textField('replace.with', 'data-replace');
  const checks = element('div', { class: 'replace-options' });
  const boxes = new Map<keyof FindOptions, HTMLInputElement>();
  for (const [name, key] of OPTIONS) {
    const label = element('label');
    const box = element('input', { type: 'checkbox', 'data-option': name });
    const caption = element('span');
    bindText(caption, key);
    label.append(box, caption);
    checks.append(label);
    boxes.set(name, box);
  }
  const status = element('p', { class: 'replace-status', role: 'status', 'aria-live': 'polite' });
  const footer = element('footer');
  const first = element('button', { type: 'button', 'data-action': 'one' });
  bindText(first, 'replace.first');
  const all = element('button', { type: 'button', 'data-action': 'all', class: 'primary' });
  bindText(all, 'replace.all');
  footer.append(first, all);
  panel.append(header, find.label, replace.label, checks, status, footer);
  overlay.append(panel);
  document.body.append(overlay);

  let returnFocus: (() => void) | null = null;
  // Set by a replacement, cleared by typing in a field: until then Undo and
  // Redo in the panel are the document's (the replacement is what the user
  // last did), not the fields' own.
  let replacedLast = false;

  const findOptions = (): FindOptions => ({
    matchCase: boxes.get('matchCase')!.checked,
    wholeWord: boxes.get('wholeWord')!.checked,
    regex: boxes.get('regex')!.checked,
  });

  /** The page marking is literal and case-insensitive whatever the options; patterns are not marked. */
  function renewHighlights(): void {
    if (find.input.value && !findOptions().regex) highlightMatches(find.input.value);
    else clearFindHighlights();
  }

  function updateStatus(): void {
    const query = find.input.value;
    const count = countMatches(options.getMarkdown(), query, findOptions());
    if (count < 0) bindText(status, 'replace.invalid');
    else if (!query) bindText(status, 'replace.prompt');
    else bindText(status, 'replace.matches', { count });
    renewHighlights();
  }

  async function runReplace(everything: boolean): Promise<void> {
    try {
      const before = options.getMarkdown();
      const result = replaceMatches(before, find.input.value, replace.input.value, { ...findOptions(), all: everything });
      if (result.count > 0) {
        await options.onApply(result.markdown);
        replacedLast = true;
      }
      // Front matter does not show in the visual view: the status says how many of the matches were there.
      const frontMatter = splitFrontMatter(before).frontMatter.length;
      const hidden = result.starts.filter((start) => start < frontMatter).length;
      if (result.count === 0) bindText(status, 'replace.none');
      else if (hidden > 0) bindText(status, 'replace.replacedHidden', { count: result.count, hidden });
      else bindText(status, 'replace.replaced', { count: result.count });
    } catch (error) {
      // A text held read-only says why; anything else is the pattern's fault.
      bindText(status, error instanceof ReadOnlyError ? error.messageKey : 'replace.invalid');
    }
  }

  function open(): void {
    returnFocus = rememberFocus();
    overlay.hidden = false;
    updateStatus();
    find.input.focus();
    find.input.select();
  }

  function close(): void {
    overlay.hidden = true;
    clearFindHighlights();
    returnFocus?.();
    returnFocus = null;
  }

  /** Hands Undo or Redo to the document's view after a replacement; false when it stays the panel's. */
  function documentHistory(inputType: 'historyUndo' | 'historyRedo'): boolean {
    // The editing view keeps the history (it takes these input events); the reader or a locked view has none.
    const target = replacedLast ? findSearchRoot() : null;
    if (!target || target.getAttribute('contenteditable') !== 'true') return false;
    target.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
    return true;
  }

  panel.addEventListener('input', (event) => {
    if (event.target === find.input || event.target === replace.input) replacedLast = false;
    updateStatus();
  });
  // The menu's Undo and Redo arrive as these events, aimed at the focused element.
  panel.addEventListener('beforeinput', (event) => {
    if ((event.inputType === 'historyUndo' || event.inputType === 'historyRedo') && documentHistory(event.inputType)) event.preventDefault();
  });
  panel.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    const history = historyKey(event);
    if (history && documentHistory(history)) {
      event.preventDefault();
      event.stopPropagation();
    }
  });
  closeButton.addEventListener('click', close);
  first.addEventListener('click', () => void runReplace(false));
  all.addEventListener('click', () => void runReplace(true));

  return { open, close };
}
