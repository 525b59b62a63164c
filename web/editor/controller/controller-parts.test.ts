import { Crepe } from '@milkdown/crepe';
import { codeBlockConfig } from '@milkdown/kit/component/code-block';
import { linkTooltipConfig } from '@milkdown/kit/component/link-tooltip';
import { editorViewCtx } from '@milkdown/kit/core';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setInterfaceLanguage } from '../../i18n';
import { CODE_BLOCK_LANGUAGES, useCodeBlockLanguages } from './code-languages';
import { iconWithLabel, keepLabelsLive, localizeEditorConfig } from './localize-config';
import { findAnchorBlock, findAnchorInSource, normalizeAnchorText } from './reading-anchor';
import { endsInTrailingBlock } from './trailing-block';

afterEach(() => setInterfaceLanguage('en'));

const root = (html: string) => Object.assign(document.createElement('div'), { innerHTML: html });

test.each([
  ['a list', '<p>a</p><ul><li>x</li></ul>', true],
  ['a code block', '<p>a</p><pre>x</pre>', true],
  ['a heading', '<p>a</p><h2>x</h2>', false],
  ['a paragraph with text', '<ul><li>x</li></ul><p>a</p>', false],
  ['the editor’s empty paragraph after a list', '<ul><li>x</li></ul><p></p>', true],
  ['an empty paragraph after a heading', '<h1>x</h1><p></p>', false],
  ['a lone empty paragraph', '<p></p>', false],
  ['a list followed by the virtual cursor', '<ul><li>x</li></ul><div class="prosemirror-virtual-cursor"></div>', true],
  ['nothing', '', false],
])('a document ending in %s: trailing block %s', (_, html, expected) => {
  expect(endsInTrailingBlock(root(html))).toBe(expected);
});

describe('reading anchors', () => {
  test('normalised text drops markup characters and case', () => {
    expect(normalizeAnchorText('## The **Big** `Plan` -> [now](x)')).toBe('the big plan now x');
  });

  test('the anchor is found across markup in the source, regardless of case', () => {
    const source = '# Title\n\nSome **bold** words in [a link](http://x) here\n';
    expect(findAnchorInSource(source, normalizeAnchorText('Some bold words in a link here'))).toBe(9);
    expect(findAnchorInSource(source, 'not there')).toBeNull();
    expect(findAnchorInSource(source, '')).toBeNull();
  });

  test('the visual block is the first whose text holds the anchor', () => {
    const blocks = [...root('<p></p><p>Other text</p><p>Some bold words here</p>').children];
    expect(findAnchorBlock(blocks, 'some bold words')).toBe(blocks[2]);
    expect(findAnchorBlock(blocks, '')).toBeNull();
  });
});

describe('labels', () => {
  test('an icon keeps its markup; the label is escaped and hidden from sight', () => {
    expect(iconWithLabel('<svg/>', 'compose.copyLink')).toBe('<span aria-hidden="true"><svg/></span><span class="brin-control-label">Copy link</span>');
  });

  test('labels are looked up again on every read, so they follow the language', async () => {
    const config = localizeEditorConfig({});
    const blockEdit = config['block-edit'] as { textGroup: { label: string; h2: { label: string } } };
    expect([config.placeholder?.text, blockEdit.textGroup.h2.label, config.toolbar?.boldLabel]).toEqual(['Start writing, or press / for blocks…', 'Heading 2', 'Bold']);
    await setInterfaceLanguage('fr');
    expect([config.placeholder?.text, blockEdit.textGroup.label, config['code-mirror']?.previewToggleText?.(true)]).toEqual(['Commencez à écrire, ou tapez / pour les blocs…', 'Texte', 'Modifier']);
    expect(config.table?.addRowIcon).toContain('Ajouter une ligne');
  });

  test('an editor made before a language change shows the new language in the texts the library copied when it was made', async () => {
    vi.stubGlobal('IntersectionObserver', class { observe() {} unobserve() {} disconnect() {} });
    const editor = new Crepe({ root: document.body.appendChild(document.createElement('div')), defaultValue: '', featureConfigs: localizeEditorConfig({}) });
    editor.editor.config(useCodeBlockLanguages);
    keepLabelsLive(editor);
    await editor.create();
    try {
      await setInterfaceLanguage('de');
      const { ctx } = editor.editor;
      const view = ctx.get(editorViewCtx);
      // The caret sits in the empty document's paragraph, which shows the placeholder once drawn again.
      view.dispatch(view.state.tr);
      expect(view.dom.querySelector('.crepe-placeholder')?.getAttribute('data-placeholder')).toBe('Schreiben Sie los oder drücken Sie / für Blöcke …');
      expect([ctx.get(codeBlockConfig.key).searchPlaceholder, ctx.get(linkTooltipConfig.key).inputPlaceholder]).toEqual(['Sprache suchen', 'Link einfügen …']);
      expect(ctx.get(codeBlockConfig.key).languages).toHaveLength(12);
    } finally {
      await editor.destroy();
    }
  });

  test('labelled buttons draw symbols sized and coloured like the library\'s own, not text glyphs', () => {
    const config = localizeEditorConfig({});
    const icons = [config['link-tooltip']?.editButton, config['image-block']?.blockCaptionIcon, config.table?.alignCenterIcon];
    for (const icon of icons) {
      expect(icon).toMatch(/^<span aria-hidden="true"><svg [^>]*width="24" height="24" fill="currentColor"[^>]*><path d="M/);
    }
    expect(new Set(icons).size).toBe(3);
  });

  test('code blocks offer the twelve languages, matched by alias and extension', () => {
    expect(CODE_BLOCK_LANGUAGES).toHaveLength(12);
    const match = (name: string) => CODE_BLOCK_LANGUAGES.find((language) => language.name === name || language.alias.includes(name) || language.extensions.includes(name))?.name;
    expect(['zsh', 'pyw', 'json5', 'mkd', 'rs'].map(match)).toEqual(['Shell', 'Python', 'JSON', 'Markdown', 'Rust']);
  });
});
