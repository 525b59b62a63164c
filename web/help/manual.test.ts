import { afterEach, describe, expect, test, vi } from 'vitest';
import english from './messages/en.json';
import german from './messages/de.json';
import { createTranslator } from '../i18n';
import { buildHelpManual, type HelpBlock } from './build-manual';
import { helpCatalogKeys } from './manual-outline';
import { renderHelpBlock } from './render-block';

const en = createTranslator('en', english);
const manual = (platform = 'linux', translate = en, locale = 'en') => buildHelpManual(translate, locale, platform);

afterEach(() => vi.unstubAllEnvs());

describe('the manual as built from the outline', () => {
  test('31 articles in manual order, welcome first; previous/next run through the categories', () => {
    const ids = manual().articles.map((article) => article.id);
    expect(ids).toHaveLength(31);
    expect([ids[0], ids.at(-1)]).toEqual(['welcome', 'about-performance']);
    expect(ids[ids.indexOf('html-sites') + 1]).toBe('troubleshooting');
    expect(manual().articles.find((article) => article.id === 'troubleshooting')).toMatchObject({ categoryId: 'support', categoryTitle: 'Troubleshooting and data' });
  });

  test.each(['', 'no-such-article', 'constructor'])('getArticle(%j) gives welcome', (id) => {
    expect(manual().getArticle(id).id).toBe('welcome');
  });

  test('the English help keys are exactly those the outline implies', () => {
    expect(Object.keys(english).sort()).toEqual(helpCatalogKeys().sort());
  });

  test('a heading names its section: help-section-<id>, focusable by script only', () => {
    const heading = manual().getArticle('welcome').blocks.find((block): block is Extract<HelpBlock, { type: 'heading' }> => block.type === 'heading')!;
    const element = renderHelpBlock(heading, () => undefined)!;
    expect([element.tagName, element.id, element.tabIndex]).toEqual(['H2', 'help-section-paths', -1]);
  });

  test('blocks carry their texts, tones, literal code and the tutorials’ minutes on the topic cards', () => {
    const article = manual().getArticle('welcome');
    expect(article.blocks.map((block) => block.type)).toEqual(['p', 'note', 'heading', 'topics', 'heading', 'list', 'heading', 'p']);
    expect(article.blocks[3]).toMatchObject({ items: [{ id: 'desktop-quick-start', meta: '5 min tutorial' }, { meta: '4 min tutorial' }, { meta: '6 min tutorial' }, { id: 'assistant-overview', meta: '6 min tutorial' }] });
    expect(manual().getArticle('browser-light').blocks.at(-1)).toMatchObject({ type: 'note', tone: 'warning' });
    expect(manual().getArticle('markdown-features').blocks[7]).toMatchObject({ type: 'code', text: expect.stringContaining('flowchart') });
    expect(manual().getArticle('desktop-quick-start')).toMatchObject({ tutorial: true, duration: '5 min' });
  });
});

describe('shortcut labels follow the platform', () => {
  test.each([
    ['linux', 'Ctrl+K', 'Ctrl+Shift+1', 'Search the manual with Ctrl+F while Help is open'],
    ['macos', '⌘K', '⌘⇧1', 'Search the manual with ⌘F while Help is open'],
  ])('%s: Command Search %s, Outline %s', (platform, palette, outline, findText) => {
    const built = manual(platform);
    const views = built.getArticle('keyboard-shortcuts').blocks[4] as Extract<HelpBlock, { type: 'shortcuts' }>;
    expect([views.rows[0], views.rows[3]]).toEqual([
      ['Command Search', palette],
      ['Outline', outline],
    ]);
    expect((built.getArticle('welcome').blocks[7] as { text: string }).text).toContain(findText.replace('the manual', 'this manual'));
  });

  test('the modifier note names the primary and second modifier alone', () => {
    expect((manual('linux').getArticle('keyboard-shortcuts').blocks[0] as { text: string }).text).toMatch(/^Ctrl is the main modifier .* and Alt the second/);
    expect((manual('macos').getArticle('keyboard-shortcuts').blocks[0] as { text: string }).text).toMatch(/^⌘ is the main modifier .* and ⌥ the second/);
  });
});

describe('What’s new', () => {
  test.each([
    ['Pacific/Kiritimati', 'en', english, 'Released September 6, 2026.'],
    ['Pacific/Pago_Pago', 'en', english, 'Released September 6, 2026.'],
    ['Pacific/Pago_Pago', 'de', german, 'Veröffentlicht am 6. September 2026.'],
    ['Pacific/Kiritimati', 'de', german, 'Veröffentlicht am 6. September 2026.'],
  ])('in %s the %s date is the release day in UTC', (zone, locale, catalog, opening) => {
    vi.stubEnv('TZ', zone);
    const article = buildHelpManual(createTranslator(locale, catalog), locale, 'linux').getArticle('whats-new');
    expect(article.blocks[0]).toMatchObject({ type: 'note', text: expect.stringMatching(new RegExp(`^${opening}`)) });
    expect(article.title).toContain('0.3.11');
  });
});
