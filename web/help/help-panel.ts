// The help panel: the modal reader of the built-in manual, with its table of
// contents and search, back stack, previous/next links and tutorial marks.
// Built once on first use; it follows the interface language while it lives.

import { claimOverlay, isCovered, overlayShown, type OverlayEntry } from '../core/overlay-layers';
import { rememberFocus, wrapFocus } from '../core/panel-overlay';
import { detectPlatform } from '../core/platform';
import { bindAttribute, bindText, currentInterfaceLocale, lookupMessage, onLanguageChange, shortcutLabel } from '../i18n';
import { buildHelpManual, type HelpManual, type ManualArticle } from './build-manual';
import { registerHelpCatalog } from './help-catalog';
import { loadHelpProgress, saveHelpProgress } from './help-progress';
import { MANUAL_EDITION } from './release-notes';
import { renderHelpBlock } from './render-block';
import './help-panel.css';

export interface HelpPanel {
  /** Shows the panel at `article` (default `welcome`); an empty id keeps the open article. */
  open(article?: string): void;
  close(): void;
  navigate(article: string, options?: { remember?: boolean; focus?: boolean }): void;
  readonly currentArticle: string;
  readonly isOpen: boolean;
}

export interface HelpPanelOptions {
  initialArticle?: string;
}

/** The window event that opens help at `detail.article` once the panel exists. */
export const HELP_TOPIC_EVENT = 'brindlemar:help-topic';

const NARROW = '(max-width: 760px)';

function make<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string> = {}, text?: string): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

function button(attributes: Record<string, string>, text?: string): HTMLButtonElement {
  return make('button', { type: 'button', ...attributes }, text);
}

const narrow = () => typeof window.matchMedia === 'function' && window.matchMedia(NARROW).matches;
const reducedMotion = () => typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

function buildDom() {
  const overlay = make('div', { id: 'help-overlay', class: 'help-overlay' });
  overlay.hidden = true;
  const dialog = make('section', { id: 'help-dialog', class: 'help-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'help-title', 'aria-describedby': 'help-offline' });

  const contents = button({ id: 'help-contents-toggle', class: 'help-contents-toggle', 'aria-controls': 'help-navigation', 'aria-expanded': 'false' });
  const mark = make('img', { class: 'help-mark', src: './mark.svg', width: '34', height: '34', alt: '' });
  const product = make('small', { class: 'help-product' }, 'Brindlemar');
  const title = make('h2', { id: 'help-title' });
  const brand = make('div', { class: 'help-brand' });
  brand.append(product, title);
  const close = button({ id: 'help-close', class: 'help-close' }, '✕');
  const header = make('header', { class: 'help-header' });
  header.append(contents, mark, brand, close);

  const navigation = make('nav', { id: 'help-navigation', class: 'help-navigation' });
  const searchLabel = make('label', { for: 'help-search', class: 'help-search-label' });
  const searchField = make('div', { class: 'help-search-field' });
  const search = make('input', { id: 'help-search', type: 'search', autocomplete: 'off', spellcheck: 'false' });
  const searchKey = make('kbd', { class: 'help-search-key' });
  const magnifier = make('span', { class: 'help-search-icon', 'aria-hidden': 'true' }, '⌕');
  // The placeholder is drawn by an element of its own, under the empty field,
  // so that a long one wraps instead of being cut; the field's own placeholder
  // is what assistive technology reads.
  const searchHint = make('span', { class: 'help-search-hint', 'aria-hidden': 'true' });
  const searchBox = make('span', { class: 'help-search-box' });
  searchBox.append(searchHint, search);
  searchField.append(magnifier, searchBox, searchKey);
  const status = make('p', { id: 'help-search-status', class: 'help-search-status', role: 'status', 'aria-live': 'polite' });
  const toc = make('div', { id: 'help-toc', class: 'help-toc' });
  navigation.append(searchLabel, searchField, status, toc);

  const main = make('div', { id: 'help-main', class: 'help-main', tabindex: '-1' });
  const back = button({ id: 'help-back', class: 'help-back' }, '←');
  const category = make('span', { class: 'help-category' });
  const duration = make('span', { class: 'help-duration' });
  const toolbar = make('div', { class: 'help-toolbar' });
  toolbar.append(back, category, duration);
  const article = make('article', { id: 'help-article', class: 'help-article', 'aria-live': 'polite' });
  const previous = button({ id: 'help-previous', class: 'help-previous' });
  const next = button({ id: 'help-next', class: 'help-next' });
  const pager = make('footer', { class: 'help-pager' });
  pager.append(previous, next);
  main.append(toolbar, article, pager);

  const body = make('div', { class: 'help-body' });
  body.append(navigation, main);
  const offline = make('p', { id: 'help-offline', class: 'help-offline' });
  const edition = make('p', { class: 'help-edition' });
  const footer = make('footer', { class: 'help-footer' });
  footer.append(offline, edition);

  dialog.append(header, body, footer);
  overlay.append(dialog);
  document.body.append(overlay);

  bindText(contents, 'help.contents');
  bindText(title, 'help.title');
  bindAttribute(close, 'aria-label', 'help.close');
  bindAttribute(navigation, 'aria-label', 'help.navigation');
  bindText(searchLabel, 'help.searchLabel');
  bindAttribute(search, 'placeholder', 'help.searchPlaceholder');
  bindText(searchHint, 'help.searchPlaceholder');
  const showSearchKey = () => (searchKey.textContent = shortcutLabel('CmdOrCtrl+F'));
  showSearchKey();
  onLanguageChange(showSearchKey);
  bindAttribute(back, 'aria-label', 'help.back');
  bindText(offline, 'help.offline');
  bindText(edition, 'help.version', { version: MANUAL_EDITION });
  return { overlay, dialog, contents, close, navigation, search, status, toc, main, back, category, duration, article, previous, next };
}

/**
 * Creates the panel, hidden, once the `help` texts are loaded: the manual in
 * the current language, the table of contents and `initialArticle` (default
 * `welcome`) rendered without moving focus.
 */
export async function createHelpPanel(options: HelpPanelOptions = {}): Promise<HelpPanel> {
  await registerHelpCatalog();
  const platform = detectPlatform();
  let manual: HelpManual = buildHelpManual(lookupMessage, currentInterfaceLocale(), platform);
  const dom = buildDom();
  const completed = loadHelpProgress();
  let current: ManualArticle = manual.getArticle(options.initialArticle ?? 'welcome');
  const backStack: string[] = [];
  let returnFocus: (() => void) | null = null;
  let release: (() => void) | null = null;

  const entry: OverlayEntry = {
    kind: 'help',
    reopens: true,
    find: () => focusSearch(),
    isShown: () => dom.overlay.isConnected && !dom.overlay.hidden,
  };

  /** Scrolls the article area; smoothly unless told not to or reduced motion is asked for. */
  function scrollMain(top: number, smooth: boolean): void {
    if (smooth && !reducedMotion() && typeof dom.main.scrollTo === 'function') dom.main.scrollTo({ top, behavior: 'smooth' });
    else dom.main.scrollTop = top;
  }

  function setDrawer(open: boolean): void {
    dom.dialog.classList.toggle('drawer-open', open);
    dom.contents.setAttribute('aria-expanded', String(open));
  }

  function focusSearch(): void {
    if (narrow()) setDrawer(true);
    dom.search.focus({ preventScroll: true });
    dom.search.select();
  }

  function articleButton(entry: ManualArticle, withDetail: boolean): HTMLButtonElement {
    const item = button({ class: 'help-toc-item', 'data-help-article': entry.id, 'data-help-focus': `toc-${entry.id}` });
    item.append(make('strong', {}, entry.title));
    if (withDetail) item.append(make('span', { class: 'help-toc-summary' }, entry.summary), make('small', {}, entry.categoryTitle));
    else if (entry.tutorial) {
      const done = completed.has(entry.id);
      item.append(make('span', { class: `help-tag${done ? ' is-done' : ''}` }, lookupMessage(done ? 'help.done' : 'help.tutorial')));
    }
    item.addEventListener('click', () => navigate(entry.id));
    return item;
  }

  function markActive(): void {
    for (const item of dom.toc.querySelectorAll<HTMLElement>('[data-help-article]')) {
      const on = item.dataset.helpArticle === current.id;
      item.classList.toggle('active', on);
      if (on) item.setAttribute('aria-current', 'page');
      else item.removeAttribute('aria-current');
    }
  }

  function renderToc(): void {
    const query = dom.search.value.trim();
    dom.toc.replaceChildren();
    if (query) {
      const results = manual.search(query);
      dom.status.textContent = lookupMessage('help.results', { count: results.length });
      if (!results.length) {
        const hint = make('div', { class: 'help-no-match' });
        hint.append(make('strong', {}, lookupMessage('help.noMatch')), make('p', {}, lookupMessage('help.searchHint')));
        dom.toc.append(hint);
      }
      for (const result of results) dom.toc.append(articleButton(result, true));
    } else {
      dom.status.textContent = lookupMessage('help.articles', { count: manual.articles.length });
      for (const category of manual.categories) {
        const section = make('section', { class: 'help-toc-section' });
        section.append(make('h3', {}, category.title));
        for (const entry of category.articles) section.append(articleButton(manual.getArticle(entry.id), false));
        dom.toc.append(section);
      }
    }
    markActive();
  }

  function completionBox(): HTMLElement {
    const box = make('div', { class: 'help-completion' });
    const marker = make('span', { class: 'help-completion-marker', 'aria-hidden': 'true' });
    const title = make('strong');
    const hint = make('p');
    const toggle = button({ 'data-help-focus': 'complete' });
    const update = () => {
      const done = completed.has(current.id);
      marker.textContent = done ? '✓' : '○';
      title.textContent = lookupMessage(done ? 'help.completeTitle' : 'help.incompleteTitle');
      hint.textContent = lookupMessage(done ? 'help.completeHint' : 'help.incompleteHint');
      toggle.textContent = lookupMessage(done ? 'help.completed' : 'help.markComplete');
      toggle.classList.toggle('is-complete', done);
      toggle.setAttribute('aria-pressed', String(done));
    };
    toggle.addEventListener('click', () => {
      if (completed.has(current.id)) completed.delete(current.id);
      else completed.add(current.id);
      saveHelpProgress(completed);
      update();
      renderToc();
    });
    update();
    const text = make('div');
    text.append(title, hint);
    box.append(marker, text, toggle);
    return box;
  }

  function renderArticle({ focus = true, resetScroll = true } = {}): void {
    dom.category.textContent = current.categoryTitle;
    dom.duration.textContent = current.duration ?? '';
    const header = make('header', { class: 'help-article-header' });
    header.append(make('h1', {}, current.title), make('p', { class: 'help-summary' }, current.summary));
    const parts: HTMLElement[] = [header];
    const headings = current.blocks.filter((block) => block.type === 'heading');
    if (headings.length > 1) {
      const label = lookupMessage('help.onPage');
      const box = make('nav', { class: 'help-on-page', 'aria-label': label });
      box.append(make('strong', {}, label));
      for (const heading of headings) {
        const jump = button({ 'data-help-focus': `heading-${heading.id}` }, heading.text);
        jump.addEventListener('click', () => {
          const target = document.getElementById(`help-section-${heading.id}`);
          if (!target) return;
          scrollMain(dom.main.scrollTop + target.getBoundingClientRect().top - dom.main.getBoundingClientRect().top, true);
          target.focus({ preventScroll: true });
        });
        box.append(jump);
      }
      parts.push(box);
    }
    current.blocks.forEach((block, position) => {
      const element = renderHelpBlock(block, (id) => navigate(id));
      if (!element) return;
      element.dataset.helpBlock = String(position);
      parts.push(element);
    });
    if (current.tutorial) parts.push(completionBox());
    dom.article.replaceChildren(...parts);

    const index = manual.articles.findIndex((entry) => entry.id === current.id);
    const neighbour = (target: HTMLButtonElement, other: ManualArticle | undefined, key: string) => {
      target.hidden = !other;
      if (other) {
        target.textContent = lookupMessage(key, { title: other.title });
        target.dataset.helpArticle = other.id;
        target.dataset.helpFocus = key === 'help.previous' ? 'previous' : 'next';
      }
    };
    neighbour(dom.previous, manual.articles[index - 1], 'help.previous');
    neighbour(dom.next, manual.articles[index + 1], 'help.next');
    dom.back.disabled = backStack.length === 0;
    if (resetScroll) scrollMain(0, false);
    markActive();
    if (focus) dom.main.focus({ preventScroll: true });
  }

  function navigate(id: string, { remember = true, focus = true }: { remember?: boolean; focus?: boolean } = {}): void {
    const target = manual.getArticle(id);
    if (target.id !== current.id && remember) backStack.push(current.id);
    current = target;
    renderArticle({ focus, resetScroll: true });
    setDrawer(false);
  }

  function goBack(): boolean {
    const id = backStack.pop();
    if (id === undefined) return false;
    navigate(id, { remember: false });
    return true;
  }

  const isOpen = () => !dom.overlay.hidden;

  function open(id = 'welcome'): void {
    if (!claimOverlay({ kind: 'help' })) return;
    const wasOpen = isOpen();
    if (!wasOpen) {
      returnFocus = rememberFocus();
      backStack.length = 0;
      dom.overlay.hidden = false;
      release = overlayShown(entry);
    }
    if (id) navigate(id, { remember: wasOpen, focus: false });
    else renderArticle({ focus: false, resetScroll: false });
    dom.main.focus({ preventScroll: true });
  }

  function close(): void {
    if (!isOpen()) return;
    dom.overlay.hidden = true;
    release?.();
    release = null;
    setDrawer(false);
    dom.search.value = '';
    renderToc();
    returnFocus?.();
    returnFocus = null;
  }

  /** The controls Tab moves between: enabled, not in a hidden region, not in the closed drawer. */
  function tabStops(): HTMLElement[] {
    const drawerClosed = narrow() && !dom.dialog.classList.contains('drawer-open');
    return [...dom.dialog.querySelectorAll<HTMLElement>('button, input, [tabindex="0"]')].filter(
      (element) =>
        !(element as HTMLButtonElement).disabled && !element.closest('[hidden]') && !(drawerClosed && dom.navigation.contains(element)),
    );
  }

  dom.overlay.addEventListener('keydown', (event) => {
    if (isCovered(entry)) return;
    const mod = platform === 'macos' ? event.metaKey : event.ctrlKey;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === 'ArrowLeft' && event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey) {
      if (backStack.length) {
        event.preventDefault();
        event.stopPropagation();
        goBack();
      }
    } else if (mod && !event.altKey && event.key.toLowerCase() === 'f') {
      event.preventDefault();
      event.stopPropagation();
      focusSearch();
    } else if (event.key === 'Tab') wrapFocus(event, tabStops());
  });
  dom.overlay.addEventListener('mousedown', (event) => {
    if (event.target === dom.overlay) close();
  });
  dom.close.addEventListener('click', close);
  dom.back.addEventListener('click', () => goBack());
  dom.contents.addEventListener('click', () => {
    const opening = !dom.dialog.classList.contains('drawer-open');
    setDrawer(opening);
    if (opening) dom.search.focus({ preventScroll: true });
  });
  dom.search.addEventListener('input', renderToc);
  for (const pager of [dom.previous, dom.next]) pager.addEventListener('click', () => navigate(pager.dataset.helpArticle ?? ''));

  window.addEventListener(HELP_TOPIC_EVENT, (event) => {
    const article = (event as CustomEvent<{ article?: unknown } | null>).detail?.article;
    open(typeof article === 'string' && article ? article : 'welcome');
  });

  onLanguageChange(() => {
    // Note where the reader is, rebuild in the new language, then put the
    // same block at the same height and focus back on the same control.
    const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const focusKey = focused?.dataset.helpFocus;
    const focusId = focused && dom.overlay.contains(focused) ? focused.id : '';
    const top = dom.main.getBoundingClientRect().top;
    const anchor = [...dom.article.querySelectorAll<HTMLElement>('[data-help-block]')].find((block) => block.getBoundingClientRect().bottom > top + 60);
    const anchorPosition = anchor?.dataset.helpBlock;
    const anchorOffset = anchor ? anchor.getBoundingClientRect().top - top : 0;
    const mainScroll = dom.main.scrollTop;
    const navigationScroll = dom.navigation.scrollTop;

    manual = buildHelpManual(lookupMessage, currentInterfaceLocale(), platform);
    current = manual.getArticle(current.id);
    renderToc();
    renderArticle({ focus: false, resetScroll: false });
    if (!isOpen()) return;

    const block = anchorPosition === undefined ? null : dom.article.querySelector<HTMLElement>(`[data-help-block="${anchorPosition}"]`);
    if (mainScroll > 0 && block) dom.main.scrollTop += block.getBoundingClientRect().top - dom.main.getBoundingClientRect().top - anchorOffset;
    else dom.main.scrollTop = mainScroll;
    dom.navigation.scrollTop = navigationScroll;
    if (!focused?.isConnected) {
      const byKey = focusKey ? [...dom.overlay.querySelectorAll<HTMLElement>('[data-help-focus]')].find((element) => element.dataset.helpFocus === focusKey) : null;
      const byId = focusId ? document.getElementById(focusId) : null;
      (byKey ?? byId ?? dom.main).focus({ preventScroll: true });
    }
  });

  renderToc();
  renderArticle({ focus: false });

  return {
    open,
    close,
    navigate,
    get currentArticle() {
      return current.id;
    },
    get isOpen() {
      return isOpen();
    },
  };
}
