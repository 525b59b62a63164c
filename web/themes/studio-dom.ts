// The theme studio's fixed elements: header, category column, heading, card
// grid, selection bar, editor, footer. Their fixed texts are data-i18n
// markers, bound when the studio opens (its catalogs load then); the studio
// fills the rest on each render.

import { THEME_COLOR_TOKENS, THEME_READING_LIMITS, type ColorToken, type ReadingToken } from './theme-tokens';

export function make<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, text?: string): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

const button = (attributes: Record<string, string> = {}, key?: string) => {
  const element = make('button', { type: 'button', ...attributes });
  if (key) element.setAttribute('data-i18n', key);
  return element;
};

/** The slider keys of the reading tokens: the typography dialog's labels and value texts. */
export const SLIDER_KEYS: Readonly<Record<ReadingToken, string>> = { fontSize: 'size', lineHeight: 'lineHeight', measure: 'width' };

export function buildStudioDom() {
  const overlay = make('div', { id: 'theme-studio-overlay', class: 'theme-studio-overlay' });
  overlay.hidden = true;
  const dialog = make('section', { id: 'theme-studio', class: 'theme-studio', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'theme-studio-title' });

  const header = make('header', { class: 'studio-header' });
  const titles = make('div');
  const small = make('small');
  small.setAttribute('data-i18n', 'themes.appearance');
  const title = make('h2', { id: 'theme-studio-title' });
  title.setAttribute('data-i18n', 'themes.title');
  titles.append(small, title);
  const close = button({ class: 'studio-close' });
  close.textContent = '✕';
  close.setAttribute('data-i18n-aria-label', 'themes.close');
  header.append(titles, close);

  const navigation = make('nav', { class: 'studio-categories' });
  navigation.setAttribute('data-i18n-aria-label', 'themes.categories');
  const categoryList = make('div', { class: 'studio-category-list' });
  const importLabel = make('label', { class: 'studio-import' });
  const importText = make('span');
  importText.setAttribute('data-i18n', 'themes.import');
  const importInput = make('input', { type: 'file', accept: '.json,.brindlemar-theme.json,application/json', 'data-import': '' });
  importLabel.append(importText, importInput);
  navigation.append(categoryList, make('div', { class: 'studio-spacer' }), importLabel);

  const content = make('div', { class: 'studio-content' });
  const headingBox = make('div', { class: 'studio-heading' });
  const headingText = make('div');
  const categoryTitle = make('h3');
  const categoryDescription = make('p');
  headingText.append(categoryTitle, categoryDescription);
  const newTheme = button({ class: 'studio-new' }, 'themes.new');
  headingBox.append(headingText, newTheme);

  const grid = make('div', { class: 'studio-grid', role: 'radiogroup' });
  grid.setAttribute('data-i18n-aria-label', 'themes.available');

  const bar = make('div', { class: 'studio-selection' });
  const selectionName = make('strong');
  const selectionState = make('span');
  const selectionText = make('div');
  selectionText.append(selectionName, selectionState);
  const rename = button({ 'data-op': 'rename' }, 'themes.rename');
  const duplicate = button({ 'data-op': 'duplicate' }, 'themes.duplicate');
  const remove = button({ 'data-op': 'delete' }, 'themes.delete');
  const exportButton = button({ 'data-op': 'export' }, 'themes.export');
  const customize = button({ 'data-op': 'customize' });
  const use = button({ 'data-op': 'use', class: 'studio-primary' });
  const actions = make('div', { class: 'studio-actions' });
  actions.append(rename, duplicate, remove, exportButton, customize, use);
  bar.append(selectionText, actions);

  const editor = make('section', { class: 'studio-editor' });
  editor.hidden = true;
  const editorHeader = make('div', { class: 'studio-editor-header' });
  const editorTitle = make('h3');
  editorTitle.setAttribute('data-i18n', 'themes.customize');
  const closeEditor = button({ class: 'studio-close' });
  closeEditor.textContent = '✕';
  closeEditor.setAttribute('data-i18n-aria-label', 'themes.closeCustomization');
  editorHeader.append(editorTitle, closeEditor);
  const editorNote = make('p', { class: 'studio-note' });
  editorNote.setAttribute('data-i18n', 'themes.customizeNote');

  const fields = make('div', { class: 'studio-fields' });
  const nameLabel = make('label');
  const nameText = make('span');
  nameText.setAttribute('data-i18n', 'themes.name');
  const nameInput = make('input', { type: 'text', maxlength: '48', autocomplete: 'off' });
  nameLabel.append(nameText, nameInput);
  fields.append(nameLabel);
  const colors = {} as Record<ColorToken, HTMLInputElement>;
  for (const { token } of THEME_COLOR_TOKENS) {
    const label = make('label', { class: 'studio-color' });
    const text = make('span');
    text.setAttribute('data-i18n', `themes.color.${token}`);
    colors[token] = make('input', { type: 'color', 'data-token': token });
    label.append(text, colors[token]);
    fields.append(label);
  }
  const sliders = {} as Record<ReadingToken, { input: HTMLInputElement; output: HTMLOutputElement }>;
  for (const { token, min, max, step } of THEME_READING_LIMITS) {
    const label = make('label', { class: 'studio-slider' });
    const text = make('span');
    text.setAttribute('data-i18n', `appearance.${SLIDER_KEYS[token]}`);
    const input = make('input', { type: 'range', min: String(min), max: String(max), step: String(step), 'data-token': token });
    const output = make('output');
    label.append(text, input, output);
    sliders[token] = { input, output };
    fields.append(label);
  }
  const tokenNote = make('p', { class: 'studio-note' });
  tokenNote.setAttribute('data-i18n', 'themes.tokenNote');
  fields.append(tokenNote);

  const side = make('div', { class: 'studio-side' });
  const preview = make('div', { class: 'studio-preview' });
  preview.setAttribute('data-i18n-aria-label', 'themes.preview');
  const previewTitle = make('h4');
  previewTitle.setAttribute('data-i18n', 'themes.previewTitle');
  const previewText = make('p');
  previewText.setAttribute('data-i18n', 'themes.previewText');
  const previewLine = make('p');
  const previewLink = make('span', { class: 'studio-preview-link' });
  previewLink.setAttribute('data-i18n', 'themes.previewLink');
  previewLine.append(previewLink, ' ', make('code', {}, 'const harmony = true;'));
  const previewSecondary = make('p', { class: 'studio-preview-secondary' });
  previewSecondary.setAttribute('data-i18n', 'themes.previewSecondary');
  preview.append(previewTitle, previewText, previewLine, previewSecondary);
  const readability = make('h4');
  readability.setAttribute('data-i18n', 'themes.readability');
  const audit = make('div', { class: 'studio-audit', 'aria-live': 'polite' });
  side.append(preview, readability, audit);

  const editorBody = make('div', { class: 'studio-editor-body' });
  editorBody.append(fields, side);
  const restoreTheme = button({}, 'themes.restoreTheme');
  const cancel = button({}, 'themes.cancelChanges');
  const save = button({ class: 'studio-primary' }, 'themes.saveUse');
  const editorActions = make('div', { class: 'studio-actions' });
  editorActions.append(restoreTheme, cancel, save);
  editor.append(editorHeader, editorNote, editorBody, editorActions);

  content.append(headingBox, grid, bar, editor);
  const body = make('div', { class: 'studio-body' });
  body.append(navigation, content);

  const footer = make('footer', { class: 'studio-footer' });
  const restoreDefaults = button({}, 'themes.restoreDefaults');
  const status = make('p', { class: 'studio-status', role: 'status', 'aria-live': 'polite', 'data-kind': '' });
  const done = button({ class: 'studio-primary' }, 'appearance.done');
  footer.append(restoreDefaults, status, done);

  dialog.append(header, body, footer);
  overlay.append(dialog);
  document.body.append(overlay);
  return {
    overlay, dialog, close, categoryList, importInput, content, categoryTitle, categoryDescription, newTheme, grid,
    selectionName, selectionState, rename, duplicate, remove, exportButton, customize, use,
    editor, closeEditor, nameInput, colors, sliders, preview, audit, restoreTheme, cancel, save,
    restoreDefaults, status, done,
  };
}

export type StudioDom = ReturnType<typeof buildStudioDom>;
