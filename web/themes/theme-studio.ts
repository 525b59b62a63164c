// The theme studio: browse the built-in and saved themes, preview them live,
// use one, customise, rename, duplicate, delete, export and import. It keeps
// its own state while the page lives and reports every change through
// `onChange`, which stores the settings.

import { claimOverlay, isCovered, overlayShown, type OverlayEntry } from '../core/overlay-layers';
import { rememberFocus, wrapFocus } from '../core/panel-overlay';
import { applyI18nAttributes, lookupMessage } from '../i18n';
import { applyCustomTheme, clearCustomTheme } from './apply-theme';
import { restoreAppearanceSnapshot, takeAppearanceSnapshot, type AppearanceSnapshot } from './appearance-snapshot';
import { findBuiltInTheme } from './built-in-files';
import { auditThemeContrast, detectThemeMode } from './contrast';
import { SLIDER_KEYS, buildStudioDom, make } from './studio-dom';
import { registerThemeCatalog } from './theme-catalog';
import { THEME_FILE_MAX_BYTES, ThemeError, parseThemeFile, serializeTheme, themeErrorMessage, validateTheme, type ThemeFile } from './theme-file';
import { CUSTOM_THEMES_MAX, findThemeIndexByName, normalizeCustomThemes, themeFileName, uniqueThemeName } from './theme-names';
import { BUILT_IN_THEMES, THEME_CATEGORIES, THEME_COLOR_TOKENS, THEME_READING_LIMITS, type ThemeCategoryId } from './theme-tokens';
import studioStyles from './theme-studio.css?inline';

export interface ThemeStudioChange {
  themeId: string;
  customTheme: ThemeFile | null;
  customThemes: ThemeFile[];
  restoreDefaults: boolean;
}

/** How saving an exported theme ended: the dialog closed, the file written, or the write refused. */
export type ThemeSaveOutcome = { cancelled: true } | { ok: true } | { ok: false; error: string };

export interface ThemeStudioOptions {
  initialThemeId?: string;
  initialValue?: unknown;
  customThemes?: unknown;
  onChange?: (change: ThemeStudioChange) => unknown;
  /**
   * Saves an exported theme file where the user picks and answers how it
   * ended. Without it, Export offers the file as a download of the page.
   */
  saveFile?: (name: string, text: string) => Promise<ThemeSaveOutcome>;
}

export interface ThemeStudio {
  /** Registers the catalogs and shows the studio; nothing more when it is shown already. */
  open(): Promise<void>;
  /** Hides it and brings back the appearance as last committed. */
  close(): void;
  /** Applies `theme`, makes it the active custom theme and saves it to the list when its name is new. */
  apply(theme: unknown): ThemeFile;
  /** Clears the active custom theme from the page. */
  clear(): void;
  readonly value: ThemeFile | null;
}

type Selection = { kind: 'builtin'; id: string } | { kind: 'custom'; index: number };
interface Editing {
  kind: 'new' | 'existing';
  index: number;
  start: ThemeFile;
  draft: ThemeFile;
}
type StatusKind = 'error' | 'ok' | '';

/** Thrown inside an operation to stop it with a status; nothing after it runs. */
class Refusal extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

const categoryOf = (id: string): ThemeCategoryId => findBuiltInTheme(id).category;

const STUDIO_STYLES_ID = 'theme-studio-styles';

/** The studio's style sheet, once per document, whichever studio is made first. */
function addStudioStyles(): void {
  if (document.getElementById(STUDIO_STYLES_ID)) return;
  const style = document.createElement('style');
  style.id = STUDIO_STYLES_ID;
  style.textContent = studioStyles;
  document.head.append(style);
}

export function createThemeStudio(options: ThemeStudioOptions = {}): ThemeStudio {
  const onChange = options.onChange ?? (() => undefined);
  let activeBuiltIn = findBuiltInTheme(options.initialThemeId ?? 'light').id;
  let activeCustom: ThemeFile | null = options.initialValue == null ? null : validateTheme(options.initialValue);
  let list: ThemeFile[] = [...normalizeCustomThemes(options.customThemes ?? [])];
  if (activeCustom) {
    const found = findThemeIndexByName(list, activeCustom.name);
    if (found === -1) list.push(activeCustom);
    else list[found] = activeCustom;
  }
  let category: ThemeCategoryId = activeCustom ? 'custom' : categoryOf(activeBuiltIn);
  let selection: Selection = activeCustom ? { kind: 'custom', index: findThemeIndexByName(list, activeCustom.name) } : { kind: 'builtin', id: activeBuiltIn };
  let editing: Editing | null = null;
  let committed: AppearanceSnapshot = takeAppearanceSnapshot();
  let returnFocus: (() => void) | null = null;
  let release: (() => void) | null = null;

  addStudioStyles();
  const dom = buildStudioDom();
  const entry: OverlayEntry = { kind: 'themeStudio', isShown: () => dom.overlay.isConnected && !dom.overlay.hidden };
  const isOpen = () => !dom.overlay.hidden;

  const isActiveCustom = (index: number) => !!activeCustom && findThemeIndexByName(list, activeCustom.name) === index;
  const selectedTheme = (): ThemeFile => (selection.kind === 'custom' ? list[selection.index] : findBuiltInTheme(selection.id).file);
  const displayName = (choice: Selection = selection) =>
    choice.kind === 'custom' ? list[choice.index].name : lookupMessage(`theme.${findBuiltInTheme(choice.id).id}`);
  const selectionIsActive = () => (selection.kind === 'custom' ? isActiveCustom(selection.index) : !activeCustom && selection.id === activeBuiltIn);

  function setStatus(kind: StatusKind, key = '', values?: Record<string, string | number>): void {
    dom.status.dataset.kind = kind;
    dom.status.textContent = key ? lookupMessage(key, values) : '';
  }

  function showFailure(error: unknown): void {
    if (error instanceof Refusal) return setStatus('error', error.key);
    const { key, values } = themeErrorMessage(error);
    setStatus('error', key, values as Record<string, string | number> | undefined);
  }

  function change(restoreDefaults = false): Promise<unknown> {
    return Promise.resolve(onChange({ themeId: activeBuiltIn, customTheme: activeCustom, customThemes: [...list], restoreDefaults }));
  }

  const commit = () => {
    committed = takeAppearanceSnapshot();
  };

  /** Shows the selection on the page without changing what is active. */
  function preview(): void {
    if (selection.kind === 'custom') {
      document.body.dataset.theme = activeBuiltIn;
      applyCustomTheme(list[selection.index]);
    } else {
      clearCustomTheme({ preserveTypography: true });
      document.body.dataset.theme = selection.id;
    }
  }

  // Rendering ---------------------------------------------------------------

  function renderNavigation(): void {
    dom.categoryList.replaceChildren(
      ...THEME_CATEGORIES.map((id) => {
        const item = make('button', { type: 'button', 'data-category': id, 'aria-pressed': String(id === category) });
        item.append(make('span', {}, lookupMessage(`themes.category.${id}`)), make('small', {}, lookupMessage('themes.count', { count: id === 'custom' ? list.length : 4 })));
        item.addEventListener('click', () => chooseCategory(id));
        return item;
      }),
    );
  }

  function card(key: string, name: string, line: string, colors: string[], selected: boolean, current: boolean, choose: () => void): HTMLButtonElement {
    const item = make('button', { type: 'button', role: 'radio', class: 'studio-card', 'data-theme-key': key, 'aria-checked': String(selected), tabindex: selected ? '0' : '-1' });
    const swatch = make('span', { class: 'studio-swatch', 'aria-hidden': 'true' });
    for (const colour of colors) {
      // Through the style object: the page's security policy refuses style attributes as markup.
      const part = make('span');
      part.style.background = colour;
      swatch.append(part);
    }
    item.append(swatch, make('strong', {}, name), make('small', {}, line));
    if (current) item.append(make('span', { class: 'studio-badge' }, lookupMessage('themes.current')));
    item.addEventListener('click', choose);
    return item;
  }

  function renderGrid(): void {
    const cards: HTMLElement[] = [];
    if (category === 'custom') {
      list.forEach((theme, index) => {
        const selected = selection.kind === 'custom' && selection.index === index;
        const colors = [theme.tokens.page, theme.tokens.surface, theme.tokens.accent];
        cards.push(card(`custom:${index}`, lookupMessage('themes.nameValue', { name: theme.name }), lookupMessage('themes.yourTheme'), colors, selected, isActiveCustom(index), () => chooseCard({ kind: 'custom', index })));
      });
      if (!list.length) cards.push(make('p', { class: 'studio-empty' }, lookupMessage('themes.empty')));
    } else {
      for (const theme of BUILT_IN_THEMES.filter((entry) => entry.category === category)) {
        const selected = selection.kind === 'builtin' && selection.id === theme.id;
        const colors = [theme.colors.page, theme.colors.surface, theme.colors.accent];
        cards.push(card(theme.id, lookupMessage(`theme.${theme.id}`), lookupMessage(`themes.mode.${theme.mode}`), colors, selected, !activeCustom && activeBuiltIn === theme.id, () => chooseCard({ kind: 'builtin', id: theme.id })));
      }
    }
    dom.grid.replaceChildren(...cards);
  }

  function render(): void {
    renderNavigation();
    dom.categoryTitle.textContent = lookupMessage(`themes.category.${category}`);
    dom.categoryDescription.textContent = lookupMessage(
      category === 'custom' ? (list.length ? 'themes.customDescription' : 'themes.customEmptyDescription') : `themes.description.${category}`,
    );
    renderGrid();
    const custom = selection.kind === 'custom';
    dom.selectionName.textContent = displayName();
    dom.selectionState.textContent = lookupMessage(selectionIsActive() ? 'themes.currentTheme' : 'themes.previewing');
    for (const element of [dom.rename, dom.duplicate, dom.remove]) element.hidden = !custom;
    dom.customize.textContent = lookupMessage(custom ? 'themes.edit' : 'themes.customize');
    dom.use.textContent = lookupMessage(selectionIsActive() ? 'themes.currentTheme' : 'themes.use');
    dom.use.disabled = selectionIsActive();
  }

  // The editor ----------------------------------------------------------------

  function fillEditor(theme: ThemeFile): void {
    dom.nameInput.value = theme.name;
    for (const { token } of THEME_COLOR_TOKENS) dom.colors[token].value = theme.tokens[token];
    for (const { token } of THEME_READING_LIMITS) dom.sliders[token].input.value = String(theme.tokens[token]);
    refreshEditor(theme);
  }

  function refreshEditor(theme: ThemeFile): void {
    for (const { token } of THEME_READING_LIMITS) {
      const text = lookupMessage(`appearance.value.${SLIDER_KEYS[token]}`, { value: theme.tokens[token] });
      dom.sliders[token].output.textContent = text;
      dom.sliders[token].input.setAttribute('aria-valuetext', text);
    }
    dom.audit.replaceChildren(
      ...auditThemeContrast(theme).map((item) => {
        const cell = make('div', { class: 'studio-audit-item', 'data-pass': String(item.passes) });
        cell.append(
          make('strong', {}, lookupMessage(`themes.contrast.${item.id}`)),
          make('span', {}, item.passes ? lookupMessage('themes.contrastRecommended') : lookupMessage('themes.contrastAim', { ratio: item.minimum })),
          make('span', { class: 'studio-ratio' }, lookupMessage('themes.ratio', { ratio: item.ratio })),
        );
        return cell;
      }),
    );
  }

  /** The draft as the editor shows it, validated. */
  function draftFromEditor(): ThemeFile {
    const tokens: Record<string, string | number> = {};
    for (const { token } of THEME_COLOR_TOKENS) tokens[token] = dom.colors[token].value;
    for (const { token } of THEME_READING_LIMITS) tokens[token] = Number(dom.sliders[token].input.value);
    const colours = Object.fromEntries(THEME_COLOR_TOKENS.map(({ token }) => [token, tokens[token]]));
    return validateTheme({
      version: 1,
      name: dom.nameInput.value.trim() || lookupMessage('themes.myTheme'),
      mode: detectThemeMode(colours.page as string),
      tokens,
    });
  }

  function beginEditing(kind: 'new' | 'existing'): void {
    const base = selectedTheme();
    if (kind === 'new' && list.length >= CUSTOM_THEMES_MAX) return setStatus('error', 'themes.limit');
    const start =
      kind === 'new' ? validateTheme({ ...base, name: uniqueThemeName(lookupMessage('themes.customName', { name: displayName() }), list) }) : base;
    editing = { kind, index: kind === 'new' ? -1 : (selection as { index: number }).index, start, draft: start };
    fillEditor(start);
    dom.editor.hidden = false;
    dom.editor.scrollIntoView?.({ block: 'nearest' });
    dom.nameInput.focus();
  }

  function endEditing(): void {
    if (!editing) return;
    editing = null;
    dom.editor.hidden = true;
    preview();
    dom.customize.focus();
  }

  function editorChanged(event: Event): void {
    if (!editing) return;
    try {
      editing.draft = draftFromEditor();
    } catch (error) {
      return showFailure(error);
    }
    if (event.target === dom.nameInput) return;
    applyCustomTheme(editing.draft);
    refreshEditor(editing.draft);
    setStatus('', 'themes.previewOnly');
  }

  // Operations ----------------------------------------------------------------

  /** Runs one operation; a refusal or failure is said in the status line. */
  async function run(operation: () => Promise<void> | void): Promise<void> {
    try {
      await operation();
    } catch (error) {
      showFailure(error);
    }
  }

  function chooseCategory(id: ThemeCategoryId): void {
    category = id;
    if (id === 'custom') {
      if (list.length) selection = { kind: 'custom', index: 0 };
    } else if (!(selection.kind === 'builtin' && categoryOf(selection.id) === id)) {
      selection = { kind: 'builtin', id: BUILT_IN_THEMES.find((theme) => theme.category === id)!.id };
    }
    if (editing) endEditing();
    render();
    preview();
    dom.categoryList.querySelector<HTMLElement>(`[data-category="${id}"]`)?.focus();
  }

  function chooseCard(choice: Selection): void {
    selection = choice;
    if (editing) endEditing();
    render();
    preview();
    dom.grid.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }

  async function useSelection(): Promise<void> {
    if (selection.kind === 'custom') activeCustom = list[selection.index];
    else {
      activeBuiltIn = selection.id;
      activeCustom = null;
    }
    preview();
    render();
    await change();
    commit();
    setStatus('ok', 'themes.using');
  }

  async function saveDraft(): Promise<void> {
    if (!editing) return;
    const draft = draftFromEditor();
    const clash = findThemeIndexByName(list, draft.name);
    if (clash !== -1 && clash !== editing.index) throw new Refusal('themes.uniqueName');
    let index = editing.index;
    if (index === -1) {
      if (list.length >= CUSTOM_THEMES_MAX) throw new Refusal('themes.limit');
      list.push(draft);
      index = list.length - 1;
    } else list[index] = draft;
    category = 'custom';
    selection = { kind: 'custom', index };
    activeCustom = draft;
    editing = null;
    dom.editor.hidden = true;
    applyCustomTheme(draft);
    render();
    await change();
    commit();
    setStatus('ok', 'themes.saved', { name: draft.name });
    dom.customize.focus();
  }

  async function renameSelection(): Promise<void> {
    if (selection.kind !== 'custom') return;
    const index = selection.index;
    const answer = window.prompt(lookupMessage('themes.renamePrompt'), list[index].name);
    if (answer === null) return;
    const name = answer.trim();
    if (!name) throw new ThemeError('name', 'Theme name must contain 1 to 48 characters');
    const clash = findThemeIndexByName(list, name);
    if (clash !== -1 && clash !== index) throw new Refusal('themes.uniqueName');
    const renamed = validateTheme({ ...list[index], name });
    const wasActive = isActiveCustom(index);
    // Renaming the theme being edited ends editing, so Save & use cannot bring the old name back.
    if (editing?.index === index) endEditing();
    list[index] = renamed;
    if (wasActive) {
      activeCustom = renamed;
      applyCustomTheme(renamed);
    }
    render();
    await change();
    if (wasActive) commit();
    setStatus('ok', 'themes.renamed', { name: renamed.name });
  }

  async function duplicateSelection(): Promise<void> {
    if (selection.kind !== 'custom') return;
    if (list.length >= CUSTOM_THEMES_MAX) throw new Refusal('themes.limit');
    const source = list[selection.index];
    const copy = validateTheme({ ...source, name: uniqueThemeName(lookupMessage('themes.copyName', { name: source.name }), list) });
    list.push(copy);
    selection = { kind: 'custom', index: list.length - 1 };
    render();
    preview();
    await change();
    setStatus('ok', 'themes.created', { name: copy.name });
  }

  async function deleteSelection(): Promise<void> {
    if (selection.kind !== 'custom') return;
    const index = selection.index;
    const { name } = list[index];
    if (!window.confirm(lookupMessage('themes.confirmDelete', { name }))) return;
    const wasActive = isActiveCustom(index);
    // Deleting the theme being edited ends editing, so Save & use cannot overwrite the theme moving into its place.
    if (editing?.index === index) endEditing();
    else if (editing && editing.index > index) editing.index -= 1;
    list.splice(index, 1);
    if (wasActive) {
      activeCustom = null;
      activeBuiltIn = 'light';
      selection = { kind: 'builtin', id: 'light' };
      category = 'light';
    } else if (list.length) selection = { kind: 'custom', index: Math.min(index, list.length - 1) };
    else {
      selection = { kind: 'builtin', id: activeBuiltIn };
      category = categoryOf(activeBuiltIn);
    }
    preview();
    render();
    await change();
    if (wasActive) commit();
    setStatus('ok', 'themes.deleted', { name });
    dom.newTheme.focus();
  }

  /** A download of the page: where it goes, or whether it goes at all, the page never learns. */
  function downloadFile(name: string, text: string): void {
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const link = make('a', { href: url, download: name });
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    URL.revokeObjectURL(url);
  }

  /** Saved through `saveFile`, it says "Exported" once the file is written, nothing on Cancel. */
  async function exportSelection(): Promise<void> {
    const theme = selectedTheme();
    const name = displayName();
    const fileName = themeFileName(theme.name);
    const text = serializeTheme(theme);
    if (!options.saveFile) downloadFile(fileName, text);
    else {
      let outcome: ThemeSaveOutcome;
      try {
        outcome = await options.saveFile(fileName, text);
      } catch (error) {
        outcome = { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
      if ('cancelled' in outcome) return;
      if (!outcome.ok) return setStatus('error', 'workflow.exportFailed', { reason: outcome.error });
    }
    setStatus('ok', 'themes.exported', { name });
  }

  async function importFile(file: File): Promise<void> {
    if (file.size > THEME_FILE_MAX_BYTES) throw new ThemeError('fileSize', 'Theme file must be smaller than 32 KB');
    if (list.length >= CUSTOM_THEMES_MAX) throw new Refusal('themes.limit');
    const parsed = parseThemeFile(await file.text());
    const theme = validateTheme({ ...parsed, name: uniqueThemeName(parsed.name, list) });
    list.push(theme);
    selection = { kind: 'custom', index: list.length - 1 };
    activeCustom = theme;
    category = 'custom';
    applyCustomTheme(theme);
    render();
    await change();
    commit();
    setStatus('ok', 'themes.imported', { name: theme.name });
    dom.customize.focus();
  }

  async function restoreDefaults(): Promise<void> {
    const name = lookupMessage('theme.light');
    if (!window.confirm(lookupMessage('themes.confirmDefaults', { name }))) return;
    activeCustom = null;
    activeBuiltIn = 'light';
    selection = { kind: 'builtin', id: 'light' };
    category = 'light';
    if (editing) endEditing();
    clearCustomTheme();
    document.body.dataset.theme = 'light';
    render();
    await change(true);
    commit();
    setStatus('ok', 'themes.defaultsRestored');
  }

  // Opening and closing -------------------------------------------------------

  /**
   * A built-in theme chosen elsewhere while the studio was closed (the
   * palette, the menu) is the active one: the page shows it underneath, and
   * a later change must not write the old one back.
   */
  function followShownBuiltIn(): void {
    const shown = document.body.dataset.theme ?? '';
    if (shown === activeBuiltIn || findBuiltInTheme(shown).id !== shown) return;
    const followSelection = !activeCustom && selection.kind === 'builtin' && selection.id === activeBuiltIn;
    activeBuiltIn = shown;
    if (followSelection) {
      selection = { kind: 'builtin', id: shown };
      category = categoryOf(shown);
    }
  }

  async function open(): Promise<void> {
    await registerThemeCatalog();
    if (isOpen() || !claimOverlay({ kind: 'themeStudio' })) return;
    followShownBuiltIn();
    applyI18nAttributes(dom.overlay);
    returnFocus = rememberFocus();
    committed = takeAppearanceSnapshot();
    editing = null;
    dom.editor.hidden = true;
    setStatus('');
    render();
    dom.overlay.hidden = false;
    release = overlayShown(entry);
    dom.content.scrollTop = 0;
    dom.categoryList.querySelector<HTMLElement>(`[data-category="${category}"]`)?.focus();
  }

  function close(): void {
    restoreAppearanceSnapshot(committed);
    editing = null;
    dom.editor.hidden = true;
    if (!isOpen()) return;
    dom.overlay.hidden = true;
    release?.();
    release = null;
    returnFocus?.();
    returnFocus = null;
  }

  function tabStops(): HTMLElement[] {
    return [...dom.dialog.querySelectorAll<HTMLElement>('button, input, [tabindex="0"]')].filter(
      (element) => !(element as HTMLButtonElement).disabled && !element.closest('[hidden]') && element.getAttribute('tabindex') !== '-1',
    );
  }

  dom.overlay.addEventListener('keydown', (event) => {
    if (isCovered(entry)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (editing) endEditing();
      else close();
      return;
    }
    const cards = [...dom.grid.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
    const at = cards.indexOf(document.activeElement as HTMLButtonElement);
    const moves: Record<string, number> = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: cards.length - 1 };
    if (at !== -1 && Object.hasOwn(moves, event.key)) {
      event.preventDefault();
      cards[(moves[event.key] + cards.length) % cards.length].click();
      return;
    }
    if (event.key === 'Tab') wrapFocus(event, tabStops());
  });
  dom.overlay.addEventListener('mousedown', (event) => {
    if (event.target === dom.overlay) close();
  });
  dom.close.addEventListener('click', close);
  dom.done.addEventListener('click', close);
  dom.closeEditor.addEventListener('click', endEditing);
  dom.cancel.addEventListener('click', endEditing);
  dom.newTheme.addEventListener('click', () => beginEditing('new'));
  dom.customize.addEventListener('click', () => beginEditing(selection.kind === 'custom' ? 'existing' : 'new'));
  dom.use.addEventListener('click', () => void run(useSelection));
  dom.save.addEventListener('click', () => void run(saveDraft));
  dom.rename.addEventListener('click', () => void run(renameSelection));
  dom.duplicate.addEventListener('click', () => void run(duplicateSelection));
  dom.remove.addEventListener('click', () => void run(deleteSelection));
  dom.exportButton.addEventListener('click', () => void run(exportSelection));
  dom.restoreDefaults.addEventListener('click', () => void run(restoreDefaults));
  dom.restoreTheme.addEventListener('click', () => {
    if (!editing || !window.confirm(lookupMessage('themes.confirmRestore'))) return;
    editing.draft = editing.start;
    fillEditor(editing.start);
    applyCustomTheme(editing.start);
    setStatus('ok', 'themes.restored');
  });
  dom.editor.addEventListener('input', editorChanged);
  dom.importInput.addEventListener('change', () => {
    const file = dom.importInput.files?.[0];
    dom.importInput.value = '';
    if (file) void run(() => importFile(file));
  });

  return {
    open,
    close,
    apply(theme) {
      const applied = applyCustomTheme(theme);
      activeCustom = applied;
      if (findThemeIndexByName(list, applied.name) === -1) list.push(applied);
      return applied;
    },
    clear() {
      clearCustomTheme();
      activeCustom = null;
    },
    get value() {
      return activeCustom ? validateTheme(activeCustom) : null;
    },
  };
}
