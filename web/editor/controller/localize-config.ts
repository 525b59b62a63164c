// The visual editor's labels, looked up in the active language whenever the
// editor library reads them.
import type { Crepe, CrepeConfig } from '@milkdown/crepe';
import { codeBlockConfig } from '@milkdown/kit/component/code-block';
import { linkTooltipConfig } from '@milkdown/kit/component/link-tooltip';
import { lookupMessage } from '../../i18n';
import { EDITOR_ICONS, type EditorIcon } from './editor-icons';

type CrepeFeatureConfig = NonNullable<CrepeConfig['featureConfigs']>;

const escapeHtml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** An icon for sighted users followed by a label only assistive technology reads. */
export function iconWithLabel(icon: string, key: string): string {
  return `<span aria-hidden="true">${icon}</span><span class="brin-control-label">${escapeHtml(lookupMessage(key))}</span>`;
}

/** Defines `property` on `target` as a getter that looks `key` up (or computes the value) on every read. */
function live<T extends object>(target: T, entries: Record<string, () => unknown>): T {
  for (const [property, read] of Object.entries(entries)) {
    Object.defineProperty(target, property, { get: read, enumerable: true, configurable: true });
  }
  return target;
}

const message = (key: string) => () => lookupMessage(key);
const labelled = (icon: EditorIcon, key: string) => () => iconWithLabel(EDITOR_ICONS[icon], key);

const TABLE_BUTTONS: [property: string, kind: string][] = [
  ['addRowIcon', 'add_row'],
  ['addColIcon', 'add_col'],
  ['deleteRowIcon', 'delete_row'],
  ['deleteColIcon', 'delete_col'],
  ['alignLeftIcon', 'align_col_left'],
  ['alignCenterIcon', 'align_col_center'],
  ['alignRightIcon', 'align_col_right'],
  ['colDragHandleIcon', 'col_drag_handle'],
  ['rowDragHandleIcon', 'row_drag_handle'],
];

const BLOCK_GROUPS: [group: string, labelKey: string, items: string[]][] = [
  ['textGroup', 'compose.text', ['text', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'quote', 'divider']],
  ['listGroup', 'compose.list', ['bulletList', 'orderedList', 'taskList']],
  ['advancedGroup', 'compose.advanced', ['image', 'codeBlock', 'table', 'math']],
];

const TOOLBAR_ITEMS = ['bold', 'italic', 'strikethrough', 'code', 'latex', 'link'];

const TABLE_ICONS: Record<string, EditorIcon> = {
  add_row: 'add',
  add_col: 'add',
  delete_row: 'remove',
  delete_col: 'remove',
  align_col_left: 'alignLeft',
  align_col_center: 'alignCenter',
  align_col_right: 'alignRight',
  col_drag_handle: 'dragHandle',
  row_drag_handle: 'dragHandle',
};

/** Adds the localised labels to the feature settings `config` (changed in place and returned). */
export function localizeEditorConfig(config: CrepeFeatureConfig): CrepeFeatureConfig {
  const placeholder = (config['placeholder'] ??= {});
  live(placeholder, { text: message('compose.placeholder') });

  const codeMirror = (config['code-mirror'] ??= {});
  live(codeMirror, {
    searchPlaceholder: message('compose.searchLanguage'),
    noResultText: message('find.none'),
    copyText: message('compose.copy'),
    previewLabel: message('compose.preview'),
    previewLoading: message('compose.rendering'),
  });
  codeMirror.previewToggleText = (previewOnly: boolean) => escapeHtml(lookupMessage(previewOnly ? 'compose.edit' : 'compose.hide'));

  const image = (config['image-block'] ??= {});
  live(image, {
    blockUploadButton: message('compose.uploadFile'),
    blockConfirmButton: message('compose.confirm'),
    blockCaptionPlaceholderText: message('compose.caption'),
    blockUploadPlaceholderText: message('compose.pasteImageLink'),
    inlineUploadButton: message('compose.upload'),
    inlineUploadPlaceholderText: message('compose.pasteImageLink'),
    inlineConfirmButton: labelled('confirm', 'compose.confirm'),
    blockCaptionIcon: labelled('caption', 'compose.caption'),
  });

  const link = (config['link-tooltip'] ??= {});
  live(link, {
    inputPlaceholder: message('compose.pasteLink'),
    linkIcon: labelled('copy', 'compose.copyLink'),
    editButton: labelled('edit', 'compose.editLink'),
    removeButton: labelled('delete', 'compose.removeLink'),
    confirmButton: labelled('confirm', 'compose.confirm'),
  });

  const table = (config['table'] ??= {});
  live(
    table,
    Object.fromEntries(TABLE_BUTTONS.map(([property, kind]) => [property, labelled(TABLE_ICONS[kind], `compose.table.${kind}`)])),
  );

  const blockEdit = (config['block-edit'] ??= {}) as Record<string, unknown>;
  for (const [group, labelKey, items] of BLOCK_GROUPS) {
    const entries: Record<string, () => unknown> = { label: message(labelKey) };
    const groupConfig = live((blockEdit[group] ??= {}) as object, entries) as Record<string, unknown>;
    for (const item of items) live((groupConfig[item] ??= {}) as object, { label: message(`compose.${item}`) });
  }

  const toolbar = (config['toolbar'] ??= {});
  live(toolbar, Object.fromEntries(TOOLBAR_ITEMS.map((item) => [`${item}Label`, message(`compose.${item}`)])));
  return config;
}

/**
 * Makes the labels that the editor library copies out of the feature
 * settings while the editor is made (the empty block's placeholder, the code
 * block's and the link editor's texts) look their text up again on every
 * read, so an editor made before a language change shows the new language.
 * Call once the editor is constructed: its settings callbacks run after the library's.
 */
export function keepLabelsLive(editor: Crepe): void {
  editor.editor.config((ctx) => {
    // The placeholder's settings are private to the library, reached by their name.
    ctx.update<{ text?: string }, 'placeholderConfigCtx'>('placeholderConfigCtx', (settings) =>
      live({ ...settings }, { text: message('compose.placeholder') }),
    );
    ctx.update(codeBlockConfig.key, (settings) =>
      live({ ...settings }, {
        searchPlaceholder: message('compose.searchLanguage'),
        noResultText: message('find.none'),
        copyText: message('compose.copy'),
        previewLabel: message('compose.preview'),
        previewLoading: message('compose.rendering'),
      }),
    );
    ctx.update(linkTooltipConfig.key, (settings) =>
      live({ ...settings }, {
        inputPlaceholder: message('compose.pasteLink'),
        linkIcon: labelled('copy', 'compose.copyLink'),
        editButton: labelled('edit', 'compose.editLink'),
        removeButton: labelled('delete', 'compose.removeLink'),
        confirmButton: labelled('confirm', 'compose.confirm'),
      }),
    );
  });
}
