import { beforeEach, describe, expect, test, vi } from 'vitest';
import { registerCollaborationCatalog } from '../../collaboration/collaboration-catalog';
import { ReadOnlyError } from '../../core/read-only';
import { createFindBar } from './find-bar';
import { buildFindPattern, countMatches, replaceMatches, type FindOptions } from './find-pattern';
import { createReplaceApply } from './replace-apply';
import { createReplacePanel } from './replace-panel';
import { findTextRanges } from './text-ranges';

describe('find patterns', () => {
  test.each<[string, string, FindOptions, number]>([
    ['a (b) (c', '(', {}, 2],
    ['a (b) (c', '(', { regex: true }, -1],
    ['Cat cat CAT', 'cat', {}, 3],
    ['Cat cat CAT', 'cat', { matchCase: true }, 1],
    ['cat, cat. cats snake_cat cat_x', 'cat', { wholeWord: true }, 2],
    ['café cafe\u0301 cafe', 'cafe', { wholeWord: true }, 1],
    ['étéété été', 'été', { wholeWord: true }, 1],
    ['a.b axb', 'a.b', {}, 1],
    ['a.b axb', 'a.b', { regex: true }, 2],
    ['baaa b', 'a*', { regex: true }, 5],
    ['one\ntwo', '^', { regex: true }, 1],
    ['one\ntwo', '(?:)', { regex: true }, 8],
    ['anything', '', {}, 0],
  ])('%j, find %j %j: %i', (text, query, options, count) => expect(countMatches(text, query, options)).toBe(count));

  test('flags: global unless one replacement, case-insensitive unless match case, always Unicode', () => {
    expect(buildFindPattern('x')!.flags).toBe('giu');
    expect(buildFindPattern('x', { matchCase: true }, true)!.flags).toBe('u');
    expect(buildFindPattern('')).toBeNull();
  });

  test.each<[string, string, string, FindOptions & { all?: boolean }, string, number[]]>([
    ['v1 v2 v3', 'v(\\d)', 'version $1', { regex: true, all: true }, 'version 1 version 2 version 3', [0, 3, 6]],
    ['v1 v2', 'v(\\d)', '$1$$ $&', { regex: true, all: true }, '1$ v1 2$ v2', [0, 3]],
    ['2024-05', '(?<y>\\d+)-(?<m>\\d+)', '$<m>/$<y>', { regex: true }, '05/2024', [0]],
    ['v(1) v(2)', 'v(1)', '$1 $&', { all: true }, '$1 $& v(2)', [0]],
    ['cat cat cat', 'cat', 'dog', {}, 'dog cat cat', [0]],
    ['cat cat cat', 'cat', 'dog', { all: true }, 'dog dog dog', [0, 4, 8]],
    ['cat', 'bird', 'dog', { all: true }, 'cat', []],
    ['aaa', 'a*', '-', { regex: true, all: true }, '--', [0, 3]],
  ])('replace in %j: %j by %j %j', (text, query, replacement, options, markdown, starts) => {
    expect(replaceMatches(text, query, replacement, options)).toEqual({ markdown, count: starts.length, starts });
  });

  test('an invalid pattern throws and counts −1', () => {
    expect(() => replaceMatches('a(b', '(', 'x', { regex: true })).toThrow(SyntaxError);
  });
});

describe('text ranges', () => {
  const rangesIn = (html: string, query: string, limit?: number) => {
    document.body.innerHTML = `<div id="root">${html}</div>`;
    const root = document.getElementById('root')!;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const nodes: Text[] = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
    return findTextRanges(nodes, query, root, limit).map((match) => {
      const range = document.createRange();
      range.setStart(match.startNode, match.startOffset);
      range.setEnd(match.endNode, match.endOffset);
      return range.toString();
    });
  };

  test('a word split by bold and a link is one match; a match never crosses blocks', () => {
    expect(rangesIn('<p>wo<strong>rd</strong> <a>w</a>ord</p>', 'word')).toEqual(['word', 'word']);
    expect(rangesIn('<p>wo</p><p>rd</p>', 'word')).toEqual([]);
    expect(rangesIn('<table><tr><td>ab</td><td>cd</td></tr></table>', 'bc')).toEqual([]);
    expect(rangesIn('<ul><li>one<ul><li>two</li></ul></li></ul>', 'onetwo')).toEqual([]);
  });

  test('case-insensitive and literal, stopping at the limit', () => {
    expect(rangesIn('<p>A.a a.A</p>', 'a.a')).toEqual(['A.a', 'a.A']);
    expect(rangesIn('<p>(x) (y)</p>', '(')).toEqual(['(', '(']);
    expect(rangesIn('<p>aaaa</p><p>aaaa</p>', 'a', 5)).toHaveLength(5);
    expect(rangesIn('<p>aaaa</p>', 'a', 0)).toEqual([]);
  });
});

const FINDBAR = `<div id="findbar" role="search" hidden><input id="find-input"><span id="find-count"></span>
  <button id="find-prev">‹</button><button id="find-next">›</button><button id="find-close">✕</button></div>`;

describe('find bar', () => {
  const el = (id: string) => document.getElementById(id)!;
  const input = () => el('find-input') as HTMLInputElement;
  const type = (text: string) => {
    input().value = text;
    input().dispatchEvent(new Event('input'));
  };
  const enter = (shiftKey = false) => input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey, bubbles: true }));

  beforeEach(() => {
    document.head.innerHTML = '';
    document.body.innerHTML = `<div id="editor"><div class="ProseMirror"><p>one fish</p><p>two fish</p><details><summary>more</summary><p>red fish</p></details></div></div>
      <div id="source-editor" hidden><div class="cm-content"></div></div>${FINDBAR}`;
  });

  test('marks matches, steps with wrapping and opens folded details for the current match', () => {
    const bar = createFindBar({ isSourceMode: () => false, searchSource: vi.fn() });
    bar.open();
    expect(el('findbar').hidden).toBe(false);
    expect(document.getElementById('brindlemar-highlight-style')).not.toBeNull();
    type('FISH');
    expect(el('find-count').textContent).toBe('1 of 3');
    enter();
    enter();
    expect(el('find-count').textContent).toBe('3 of 3');
    expect(document.querySelector('details')!.open).toBe(true);
    enter();
    expect(el('find-count').textContent).toBe('1 of 3');
    enter(true);
    expect(el('find-count').textContent).toBe('3 of 3');
    type('shark');
    expect(el('find-count').textContent).toBe('No results');
    type('');
    expect(el('find-count').textContent).toBe('');
  });

  test('closing empties the count; reopening searches the old text again', () => {
    const bar = createFindBar({ isSourceMode: () => false, searchSource: vi.fn() });
    bar.open();
    type('fish');
    el('find-close').click();
    expect(bar.isOpen()).toBe(false);
    expect(el('find-count').textContent).toBe('');
    bar.open();
    expect(el('find-count').textContent).toBe('1 of 3');
  });

  test('Escape gives the keys back to the document, even after Ctrl+F pressed again in the bar', () => {
    const page = document.querySelector<HTMLElement>('#editor .ProseMirror')!;
    page.tabIndex = 0;
    page.focus();
    const bar = createFindBar({ isSourceMode: () => false, searchSource: vi.fn() });
    bar.open();
    bar.open();
    type('fish');
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.activeElement).toBe(page);
  });

  test('a change of the text searches again while the bar is open, and never after it closed', async () => {
    const bar = createFindBar({ isSourceMode: () => false, searchSource: vi.fn() });
    bar.open();
    type('fish');
    enter();
    expect(el('find-count').textContent).toBe('2 of 3');
    document.querySelector('#editor p')!.textContent = 'one fish, fish';
    await vi.waitFor(() => expect(el('find-count').textContent).toBe('2 of 4'));
    document.querySelector('#editor .ProseMirror')!.innerHTML = '<p>no more</p>';
    await vi.waitFor(() => expect(el('find-count').textContent).toBe('No results'));
    document.querySelector('#editor .ProseMirror')!.innerHTML = '<p>fish</p>';
    await vi.waitFor(() => expect(el('find-count').textContent).toBe('1 of 1'));
    el('find-close').click();
    // Every timer the change could start is run at once: none may search.
    vi.useFakeTimers();
    try {
      document.querySelector('#editor .ProseMirror')!.innerHTML = '<p>fish fish</p>';
      await Promise.resolve();
      vi.runAllTimers();
      expect(el('find-count').textContent).toBe('');
      expect(bar.isOpen()).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  test('a step right after a change walks the changed text', () => {
    const bar = createFindBar({ isSourceMode: () => false, searchSource: vi.fn() });
    bar.open();
    type('fish');
    document.querySelector('#editor .ProseMirror')!.innerHTML = '<p>fish</p><p>fish</p>';
    enter();
    expect(el('find-count').textContent).toBe('2 of 2');
  });

  test('the source view gets the query and direction', () => {
    const searchSource = vi.fn(() => ({ current: 2, total: 2000 }));
    const bar = createFindBar({ isSourceMode: () => true, searchSource });
    bar.open();
    type('a');
    el('find-prev').click();
    expect(searchSource.mock.calls).toEqual([['a', 'reset'], ['a', 'previous']]);
    expect(el('find-count').textContent).toBe('2 of 2,000');
  });

  test('a page without the find bar elements is refused by name', () => {
    document.body.innerHTML = '<div id="findbar"></div>';
    expect(() => createFindBar({ isSourceMode: () => false, searchSource: vi.fn() })).toThrow('The find bar needs the page element #find-input');
  });
});

describe('replace panel', () => {
  let markdown: string;
  let onApply: ReturnType<typeof vi.fn<(next: string) => Promise<boolean>>>;
  const q = <T extends Element>(selector: string) => document.querySelector<T>(selector)!;
  const status = () => q('.replace-status').textContent;
  const fill = (selector: string, value: string) => {
    const field = q<HTMLInputElement>(selector);
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const option = (name: string) => {
    q<HTMLInputElement>(`[data-option="${name}"]`).click();
  };

  beforeEach(() => {
    document.body.innerHTML = '<button id="before">x</button><div id="editor"><div class="ProseMirror"><p>tea for two</p></div></div>';
    markdown = 'tea (for) two, tea';
    onApply = vi.fn(async (next: string) => {
      markdown = next;
      return true;
    });
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => setTimeout(callback, 0));
    q<HTMLButtonElement>('#before').focus();
    createReplacePanel({ getMarkdown: () => markdown, onApply }).open();
  });

  test('opens with a prompt, counts as you type and refuses an invalid pattern', () => {
    expect(q<HTMLElement>('#replace-overlay').hidden).toBe(false);
    expect(status()).toBe('Type the text you want to change.');
    fill('[data-find]', '(');
    expect(status()).toBe('1 match in the source.');
    option('regex');
    expect(status()).toBe('This pattern is not valid.');
  });

  test('replace first changes one occurrence; replace all the rest; no match leaves the document alone', async () => {
    fill('[data-find]', 'tea');
    fill('[data-replace]', 'coffee');
    q<HTMLButtonElement>('[data-action="one"]').click();
    await vi.waitFor(() => expect(status()).toBe('Replaced 1 match.'));
    expect(markdown).toBe('coffee (for) two, tea');
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(markdown).toBe('coffee (for) two, coffee'));
    onApply.mockClear();
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(status()).toBe('No matches to replace.'));
    expect(onApply).not.toHaveBeenCalled();
  });

  test('a text held read-only: Replace and Replace all say why and change nothing', async () => {
    await registerCollaborationCatalog();
    onApply.mockRejectedValue(new ReadOnlyError('collaboration.youCanCommentButNotEdit'));
    fill('[data-find]', 'tea');
    fill('[data-replace]', 'coffee');
    for (const action of ['one', 'all']) {
      fill('[data-find]', 'tea');
      q<HTMLButtonElement>(`[data-action="${action}"]`).click();
      await vi.waitFor(() => expect(status()).toBe('You can comment but not edit'));
    }
    expect([onApply.mock.calls.length, markdown]).toEqual([2, 'tea (for) two, tea']);
  });

  test('the panel works on the whole source and says how many replaced matches were in the front matter', async () => {
    expect(q('#replace-panel header small').textContent).toBe('Document source');
    markdown = '---\ntitle: tea\n---\ntea for two, tea';
    fill('[data-find]', 'tea');
    fill('[data-replace]', 'coffee');
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(status()).toBe('Replaced 3 matches · 1 in the front matter'));
    expect(markdown).toBe('---\ntitle: coffee\n---\ncoffee for two, coffee');
  });

  test('after a replacement, Undo and Redo in the panel (keys or the menu) go to the editing view until a field is typed in', async () => {
    const view = q<HTMLElement>('#editor .ProseMirror');
    view.setAttribute('contenteditable', 'true');
    const taken: string[] = [];
    view.addEventListener('beforeinput', (event) => {
      taken.push(event.inputType);
      event.preventDefault();
    });
    const press = (init: KeyboardEventInit) => q('[data-action="all"]').dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    const menu = (inputType: string) => q('[data-replace]').dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
    fill('[data-find]', 'tea');
    fill('[data-replace]', 'coffee');
    // Before any replacement the fields keep their own undo.
    expect(press({ key: 'z', ctrlKey: true })).toBe(true);
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(status()).toBe('Replaced 2 matches.'));
    expect(press({ key: 'z', ctrlKey: true })).toBe(false);
    expect(press({ key: 'Z', ctrlKey: true, shiftKey: true })).toBe(false);
    expect(press({ key: 'y', ctrlKey: true })).toBe(false);
    expect(menu('historyUndo')).toBe(false);
    expect(taken).toEqual(['historyUndo', 'historyRedo', 'historyRedo', 'historyUndo']);
    // Typing in a field makes its undo the field's again, and a replacement of nothing leaves it so.
    fill('[data-replace]', 'coffees');
    expect(menu('historyUndo')).toBe(true);
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(status()).toBe('No matches to replace.'));
    expect(menu('historyUndo')).toBe(true);
    expect(taken).toHaveLength(4);
  });

  test('an invalid pattern replaces nothing; Escape closes and gives the focus back', async () => {
    option('regex');
    fill('[data-find]', '(');
    q<HTMLButtonElement>('[data-action="all"]').click();
    await vi.waitFor(() => expect(status()).toBe('This pattern is not valid.'));
    expect(onApply).not.toHaveBeenCalled();
    q('[data-find]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(q<HTMLElement>('#replace-overlay').hidden).toBe(true);
    expect(document.activeElement!.id).toBe('before');
  });
});

test('applying a replacement puts it in the editor, takes it as a document change and keeps the relative scroll position', async () => {
  const scroller = document.createElement('div');
  let height = 1100;
  Object.defineProperty(scroller, 'scrollHeight', { get: () => height });
  Object.defineProperty(scroller, 'clientHeight', { get: () => 100 });
  scroller.scrollTop = 250;
  const steps: string[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: () => void) => setTimeout(callback, 0));
  const apply = createReplaceApply({
    apply: async (markdown) => {
      steps.push(`apply ${markdown}`);
      height = 2100;
    },
    accept: (markdown) => steps.push(`accept ${markdown}`),
    scroller: () => scroller,
  });
  expect(await apply('new text')).toBe(true);
  expect(steps).toEqual(['apply new text', 'accept new text']);
  await vi.waitFor(() => expect(scroller.scrollTop).toBe(500));
});
