import { describe, expect, test } from 'vitest';
import type { HelpArticle } from './build-manual';
import { normalizeSearchText, searchHelpArticles } from './search';

const article = (id: string, title: string, keywords: string, text = ''): HelpArticle => ({
  id,
  title,
  keywords,
  summary: '',
  duration: '',
  blocks: text ? [{ type: 'p', text }] : [],
});

describe('searchHelpArticles', () => {
  test('"keyboard": keywords holding the query and the word (89) outrank a title starting with it (84), whatever the manual order', () => {
    const shortcuts = article('keyboard-shortcuts', 'Keyboard shortcuts', 'keys hotkeys');
    const accessibility = article('accessibility', 'Accessibility', 'keyboard screen reader');
    expect(searchHelpArticles([shortcuts, accessibility], 'keyboard').map((found) => found.id)).toEqual(['accessibility', 'keyboard-shortcuts']);
  });

  test('equal scores keep manual order; the limit cuts the list', () => {
    const list = ['a', 'b', 'c'].map((id) => article(id, `Title ${id}`, '', 'export'));
    expect(searchHelpArticles(list, 'export').map((found) => found.id)).toEqual(['a', 'b', 'c']);
    expect(searchHelpArticles(list, 'export', 2).map((found) => found.id)).toEqual(['a', 'b']);
  });

  test.each([
    ['punctuation only finds nothing', '?!… — ·', []],
    ['an empty query finds nothing', '   ', []],
    ['é in the query matches a plain e', 'café', ['plain']],
    ['a plain e matches é in the text', 'resume', ['accented']],
    ['two words need both, anywhere in the text', 'word export', ['both']],
  ])('%s', (_, query, expected) => {
    const list = [
      article('plain', 'Cafe notes', ''),
      article('accented', 'Résumé', ''),
      article('word', 'Word', '', 'only one of them'),
      article('both', 'Formats', '', 'Word documents and an export button'),
    ];
    expect(searchHelpArticles(list, query).map((found) => found.id)).toEqual(expected);
  });
});

test.each([
  ['Ça  va—bien!', 'ca va bien'],
  [null, ''],
  ['ＡＢＣ１２３', 'abc123'],
  ['Ctrl+Shift+1', 'ctrl shift 1'],
])('normalizeSearchText(%j) is %j', (input, expected) => expect(normalizeSearchText(input)).toBe(expected));
