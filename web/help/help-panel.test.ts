import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { OVERLAY_LEVELS, topOverlay } from '../core/overlay-layers';
import { lookupMessage, setInterfaceLanguage } from '../i18n';
import { createHelpPanel, type HelpPanel } from './help-panel';
import { HELP_PROGRESS_KEY, loadHelpProgress } from './help-progress';

let panel: HelpPanel;
beforeAll(async () => {
  panel = await createHelpPanel();
});
beforeEach(() => {
  panel.close();
  localStorage.clear();
});
afterEach(() => panel.close());

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const key = (target: Element, init: KeyboardEventInit) => {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};
const title = () => $('#help-article h1').textContent;

describe('opening, navigating and going back', () => {
  test('opening at an article shows it with Back disabled; opening another while open pushes it, Back and Alt+Left return', () => {
    panel.open('keyboard-shortcuts');
    expect([panel.isOpen, title(), $<HTMLButtonElement>('#help-back').disabled]).toEqual([true, 'Keyboard shortcuts', true]);
    panel.open('whats-new');
    expect($<HTMLButtonElement>('#help-back').disabled).toBe(false);
    $('#help-back').click();
    expect(panel.currentArticle).toBe('keyboard-shortcuts');
    panel.open('whats-new');
    expect(key($('#help-main'), { key: 'ArrowLeft', altKey: true }).defaultPrevented).toBe(true);
    expect(panel.currentArticle).toBe('keyboard-shortcuts');
    expect(key($('#help-main'), { key: 'ArrowLeft', altKey: true }).defaultPrevented).toBe(false);
  });

  test('closing and reopening empties the back stack and the search field; focus returns to the opener', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    panel.open('welcome');
    panel.navigate('capture');
    const search = $<HTMLInputElement>('#help-search');
    search.value = 'export';
    search.dispatchEvent(new Event('input'));
    panel.close();
    expect(document.activeElement).toBe(opener);
    panel.open('');
    expect([search.value, $<HTMLButtonElement>('#help-back').disabled, $('#help-search-status').textContent]).toEqual(['', true, '31 articles']);
    opener.remove();
  });

  test('an unknown article opens welcome; previous/next follow the manual, hidden at the ends', () => {
    panel.open('nothing-here');
    expect(panel.currentArticle).toBe('welcome');
    expect([$('#help-previous').hidden, $('#help-next').textContent]).toEqual([true, 'What’s new in 0.3.11 →']);
    $('#help-next').click();
    expect(panel.currentArticle).toBe('whats-new');
    panel.open('about-performance');
    expect([$('#help-next').hidden, $('#help-previous').textContent]).toEqual([true, '← Accessibility and comfortable use']);
  });

  test('topic cards and table-of-contents buttons open their article and mark it current', () => {
    panel.open('welcome');
    $('[data-help-focus="topic-browser-light"]').click();
    expect(panel.currentArticle).toBe('browser-light');
    expect($('#help-toc [aria-current="page"]').dataset.helpArticle).toBe('browser-light');
    $('#help-toc [data-help-article="capture"]').click();
    expect(panel.currentArticle).toBe('capture');
  });
});

describe('keys inside the panel', () => {
  test('Escape closes and does not reach the window', () => {
    const reached = vi.fn();
    window.addEventListener('keydown', reached);
    panel.open();
    key($('#help-main'), { key: 'Escape' });
    window.removeEventListener('keydown', reached);
    expect([panel.isOpen, reached.mock.calls.length]).toEqual([false, 0]);
  });

  test('Ctrl+F focuses the search field with its text selected', () => {
    panel.open();
    const search = $<HTMLInputElement>('#help-search');
    search.value = 'pdf';
    expect(key($('#help-main'), { key: 'f', ctrlKey: true }).defaultPrevented).toBe(true);
    expect([document.activeElement, search.selectionStart, search.selectionEnd]).toEqual([search, 0, 3]);
  });

  test('Tab wraps at both ends and skips disabled and hidden controls', () => {
    panel.open('welcome');
    const close = $('#help-close');
    const next = $('#help-next');
    const contents = $('#help-contents-toggle');
    next.focus();
    expect(key(next, { key: 'Tab' }).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(contents);
    expect(key(contents, { key: 'Tab', shiftKey: true }).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(next);
    // Back is disabled and Previous hidden here: neither is a stop.
    close.focus();
    expect(key(close, { key: 'Tab' }).defaultPrevented).toBe(false);
  });
});

describe('while open, help is the overlay at its level', () => {
  test('it is recorded at 1800 with its own search, and no longer once closed', () => {
    panel.open();
    expect(topOverlay()).toMatchObject({ kind: 'help' });
    expect(OVERLAY_LEVELS.help).toBe(1800);
    topOverlay()!.find!();
    expect(document.activeElement).toBe($('#help-search'));
    panel.close();
    expect(topOverlay()).toBeNull();
  });

  test('the help-topic event opens the named article, or welcome without one', () => {
    window.dispatchEvent(new CustomEvent('brindlemar:help-topic', { detail: { article: 'local-ai' } }));
    expect([panel.isOpen, panel.currentArticle]).toEqual([true, 'local-ai']);
    panel.close();
    window.dispatchEvent(new CustomEvent('brindlemar:help-topic'));
    expect([panel.isOpen, panel.currentArticle]).toEqual([true, 'welcome']);
  });
});

describe('search in the panel', () => {
  const search = (text: string) => {
    const input = $<HTMLInputElement>('#help-search');
    input.value = text;
    input.dispatchEvent(new Event('input'));
  };

  test('results replace the contents with a count; no result shows the hint', () => {
    panel.open();
    search('ollama');
    expect($('#help-search-status').textContent).toBe('1 result');
    expect([...document.querySelectorAll('#help-toc [data-help-article]')].map((button) => (button as HTMLElement).dataset.helpArticle)).toEqual(['local-ai']);
    search('?!');
    expect($('#help-search-status').textContent).toBe('0 results');
    expect($('.help-no-match').textContent).toBe(`${lookupMessage('help.noMatch')}${lookupMessage('help.searchHint')}`);
  });
});

describe('tutorial progress', () => {
  test('marking a tutorial complete tags it Done at once and stores it; unmarking removes it', () => {
    panel.open('browser-light');
    const toggle = $<HTMLButtonElement>('[data-help-focus="complete"]');
    expect([toggle.textContent, toggle.getAttribute('aria-pressed')]).toEqual(['Mark complete', 'false']);
    toggle.click();
    expect([toggle.textContent, toggle.getAttribute('aria-pressed'), toggle.classList.contains('is-complete')]).toEqual(['Completed ✓', 'true', true]);
    expect($('#help-toc [data-help-article="browser-light"] .help-tag').textContent).toBe('Done');
    expect(JSON.parse(localStorage.getItem(HELP_PROGRESS_KEY)!)).toEqual(['browser-light']);
    toggle.click();
    expect(JSON.parse(localStorage.getItem(HELP_PROGRESS_KEY)!)).toEqual([]);
  });

  test.each([
    ['missing', null, []],
    ['not JSON', '{', []],
    ['not an array', '{"a":1}', []],
    ['entries that are not texts are skipped', '["welcome", 3, null, "capture"]', ['welcome', 'capture']],
  ])('stored progress %s', (_, stored, expected) => {
    const store = { getItem: () => stored, setItem: () => undefined };
    expect([...loadHelpProgress(store)]).toEqual(expected);
  });

  test('an unreadable storage gives the empty set', () => {
    expect(loadHelpProgress({ getItem: () => { throw new Error('denied'); }, setItem: () => undefined }).size).toBe(0);
  });
});

test('a language change re-renders in the new language and keeps the focused control focused', async () => {
  panel.open('desktop-quick-start');
  $('[data-help-focus="complete"]').focus();
  await setInterfaceLanguage('fr');
  try {
    expect(title()).toBe('Prise en main sur ordinateur');
    expect((document.activeElement as HTMLElement).dataset.helpFocus).toBe('complete');
    expect(document.activeElement!.textContent).toBe('Marquer comme terminé');
  } finally {
    await setInterfaceLanguage('en');
  }
});
