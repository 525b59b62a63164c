import { describe, expect, test } from 'vitest';
import { buildKnowledgeQuery, normalizeKnowledgeState, parseBoard, serializeBoard, withCard } from './state';

describe('reading the stored state', () => {
  test('keeps the first 24 saved searches, dropping those without a name', () => {
    const savedSearches = Array.from({ length: 30 }, (_, n) => ({ id: `s${n}`, name: n === 3 ? '  ' : `Search ${n}`, query: { text: `word ${n}` } }));
    const state = normalizeKnowledgeState({ savedSearches });
    expect(state.savedSearches.map((entry) => entry.id)).toEqual(Array.from({ length: 24 }, (_, n) => `s${n}`).filter((id) => id !== 's3'));
  });

  test('keeps at most 200 distinct, trimmed, non-blank bookmarks', () => {
    const bookmarks = ['/w/a.md', ' /w/a.md ', '', '   ', ...Array.from({ length: 250 }, (_, n) => `/w/n${n}.md`)];
    const state = normalizeKnowledgeState({ bookmarks });
    expect(state.bookmarks).toHaveLength(200);
    expect(state.bookmarks.slice(0, 2)).toEqual(['/w/a.md', '/w/n0.md']);
    expect(new Set(state.bookmarks).size).toBe(200);
  });

  test.each([
    ['outside the board and too narrow', { id: 'c', path: '/w/a.md', x: 5000, y: -3, width: 10 }, { x: 1800, y: 0, width: 150 }],
    ['not numbers', { id: 'c', path: '/w/a.md', x: 'far', y: null, width: 0 }, { x: 24, y: 24, width: 220 }],
    ['too wide, titled by its file name', { path: '/w/notes/plan.md', x: 10, y: 20, width: 900 }, { id: 'card-0', title: 'plan.md', width: 360 }],
  ])('a card %s is held to the board', (_, card, expected) => {
    expect(normalizeKnowledgeState({ board: { cards: [card] } }).board.cards[0]).toMatchObject(expected);
  });

  test('drops cards without a path and reads unusable values as the defaults', () => {
    expect(normalizeKnowledgeState({ board: { cards: [{ id: 'x', title: 'No path' }] } }).board.cards).toEqual([]);
    for (const stored of [null, 'text', [1, 2], 42]) {
      expect(normalizeKnowledgeState(stored)).toEqual({
        version: 1,
        savedSearches: [],
        bookmarks: [],
        board: { cards: [] },
        daily: { pathPattern: 'Daily/{date}.md', template: '# {date}\n\n' },
      });
    }
  });

  test('a full board takes no further card', () => {
    let state = normalizeKnowledgeState(null);
    for (let n = 0; n < 61; n += 1) state = withCard(state, { path: `/w/${n}.md` });
    expect(state.board.cards).toHaveLength(60);
    expect(state.board.cards[5]).toMatchObject({ x: 24 + 1 * 235, y: 24 + 112, width: 220 });
  });
});

describe('buildKnowledgeQuery', () => {
  test.each([
    ['tags with blanks, "#" and empty entries', { tags: ' #Alpha, beta,, #' }, { tags: ['alpha', 'beta'], properties: [] }],
    ['a property key with an empty value', { property: 'status:' }, { properties: [{ key: 'status' }] }],
    ['a property with a value', { property: 'Status : Draft' }, { properties: [{ key: 'Status', value: 'Draft' }] }],
    ['a blank property key', { property: ' : Draft' }, { properties: [] }],
    ['words and a folder, matching any', { text: '  plan ', root: '/w', match: 'any' }, { text: 'plan', root: '/w', matchAll: false }],
  ])('%s', (_, form, expected) => {
    expect(buildKnowledgeQuery(form)).toMatchObject(expected);
  });

  test('leaves out blank words and folders', () => {
    expect(buildKnowledgeQuery({ text: '  ', root: ' ' })).toEqual({ tags: [], properties: [], matchAll: true });
  });
});

describe('board files', () => {
  test('a written board reads back; other files are refused', () => {
    const cards = [{ id: 'c1', path: '/w/a.md', title: 'A', x: 10, y: 20, width: 200 }];
    expect(parseBoard(serializeBoard(cards))).toEqual(cards);
    expect(serializeBoard(cards)).toContain('\n  "format": "brindlemar-canvas"');
    for (const text of ['not json', '{"format":"brindlemar-canvas","version":2,"cards":[]}', '{"format":"other","version":1,"cards":[]}', '[]']) {
      expect(parseBoard(text)).toBeNull();
    }
  });
});
