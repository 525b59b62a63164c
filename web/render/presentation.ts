// The full-window slide presentation of a document.

import { overlayShown } from '../core/overlay-layers';
import { rememberFocus } from '../core/panel-overlay';
import { logFailure } from '../core/report';
import { lookupMessage } from '../i18n';
import { renderArticle } from './article';
import { normalizeBibliography, type BibliographyInput } from './bibliography';
import { PENDING_MERMAID_SELECTOR } from './diagram-fence';
import { pendingImageReference, pendingImageSource } from './image-source';
import { showEmbedName } from './missing-embed';
import { fitSlide } from './slide-fit';
import { hydrateMermaid } from './mermaid-hydrate';
import { PRESENTATION_CSS } from './presentation-css';
import { splitSlides } from './slides';

/** The host's asset reader: a data URL for an image reference beside the document. */
export type ReadAssetDataUrl = (
  documentPath: string,
  reference: string,
) => Promise<{ ok: true; dataUrl: string } | { ok: false; error?: string }>;

/** The deck's title (default: the localized "Presentation"), bibliography and image source. */
export interface PresentationOptions {
  title?: string;
  bibliography?: BibliographyInput;
  /** The document's path; with `readAssetDataUrl`, relative images are shown from the disk. */
  sourcePath?: string | null;
  readAssetDataUrl?: ReadAssetDataUrl;
}

/** Control of an open presentation; `index` is 0-based. */
export interface Presentation {
  close(): void;
  next(): void;
  previous(): void;
  readonly index: number;
  readonly length: number;
}

function button(className: string, label: string, glyph: string): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = className;
  element.setAttribute('aria-label', label);
  element.textContent = glyph;
  return element;
}

interface PresentationView {
  view: HTMLDialogElement;
  counter: HTMLElement;
  stage: HTMLElement;
  closeButton: HTMLButtonElement;
  previousButton: HTMLButtonElement;
  nextButton: HTMLButtonElement;
}

function buildView(title: string): PresentationView {
  const view = document.createElement('dialog');
  view.id = 'presentation-view';
  view.setAttribute('aria-modal', 'true');
  view.setAttribute('aria-labelledby', 'presentation-view-title');
  const style = document.createElement('style');
  style.textContent = PRESENTATION_CSS;
  const toolbar = document.createElement('div');
  toolbar.className = 'presentation-toolbar';
  const heading = document.createElement('h2');
  heading.id = 'presentation-view-title';
  heading.className = 'presentation-title';
  heading.textContent = title;
  const counter = document.createElement('span');
  counter.className = 'presentation-counter';
  counter.setAttribute('aria-live', 'polite');
  const closeButton = button('presentation-close', lookupMessage('presentation.close'), '×');
  toolbar.append(heading, counter, closeButton);
  const stage = document.createElement('div');
  stage.className = 'presentation-stage';
  stage.tabIndex = -1;
  const nav = document.createElement('div');
  nav.className = 'presentation-controls';
  const previousButton = button('presentation-previous', lookupMessage('presentation.previous'), '‹');
  const nextButton = button('presentation-next', lookupMessage('presentation.next'), '›');
  nav.append(previousButton, nextButton);
  view.append(style, toolbar, stage, nav);
  return { view, counter, stage, closeButton, previousButton, nextButton };
}

export function presentMarkdown(markdown: string, options: PresentationOptions = {}): Presentation {
  const slides = splitSlides(markdown);
  // Read once for all slides.
  const bibliography = normalizeBibliography(options.bibliography);
  const returnFocus = rememberFocus();
  const { view, counter, stage, closeButton, previousButton, nextButton } = buildView(
    options.title || lookupMessage('presentation.title'),
  );

  let index = 0;
  let closed = false;
  // Bumped on every slide change so late image reads drop their answers.
  let generation = 0;

  async function embedImages(article: HTMLElement, shown: number): Promise<void> {
    const { sourcePath, readAssetDataUrl } = options;
    if (!sourcePath || typeof readAssetDataUrl !== 'function') return;
    for (const image of Array.from(article.querySelectorAll('img'))) {
      const source = pendingImageReference(image.getAttribute('src') ?? '');
      if (source === null) continue;
      const answer = await readAssetDataUrl(sourcePath, source).catch(logFailure(`Reading the image ${source}`, null));
      if (closed || shown !== generation) return;
      if (answer?.ok) image.setAttribute('src', answer.dataUrl);
      else showEmbedName(image);
    }
  }

  function show(target: number): void {
    index = Math.max(0, Math.min(slides.length - 1, target));
    generation += 1;
    // Parsed in a template, where no picture loads: local ones wait for their files.
    const parsed = document.createElement('template');
    parsed.innerHTML = renderArticle(slides[index], { bibliography });
    for (const image of Array.from(parsed.content.querySelectorAll('img'))) image.setAttribute('src', pendingImageSource(image.getAttribute('src') ?? ''));
    const article = document.createElement('article');
    article.append(parsed.content);
    stage.replaceChildren(article);
    // Each slide opens at its top, fitted to the window.
    stage.scrollTop = 0;
    stage.scrollLeft = 0;
    fitSlide(stage, article);
    counter.textContent = `${index + 1} / ${slides.length}`;
    previousButton.disabled = index === 0;
    nextButton.disabled = index === slides.length - 1;
    void embedImages(article, generation);
    if (article.querySelector(PENDING_MERMAID_SELECTOR)) {
      // The diagram library itself loads on the first slide that needs it. A
      // diagram that fails shows its own error in place.
      hydrateMermaid(article)
        .then(() => refit())
        .catch(() => undefined);
    }
  }

  const moves: Record<string, () => number> = {
    ArrowRight: () => index + 1,
    PageDown: () => index + 1,
    ' ': () => index + 1,
    ArrowLeft: () => index - 1,
    PageUp: () => index - 1,
    Home: () => 0,
    End: () => slides.length - 1,
  };

  /** Fits the slide shown again: its pictures and diagrams arrive after it, and the window may change. */
  function refit(): void {
    const article = stage.firstElementChild;
    if (article instanceof HTMLElement) fitSlide(stage, article);
  }

  function onKey(event: KeyboardEvent): void {
    if (event.key !== 'Escape' && !Object.hasOwn(moves, event.key)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.key === 'Escape') close();
    else show(moves[event.key]());
  }

  function close(): void {
    if (closed) return;
    closed = true;
    release();
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('resize', refit);
    if (document.fullscreenElement === view) void document.exitFullscreen().catch(logFailure('Leaving full screen'));
    view.remove();
    returnFocus();
  }

  closeButton.addEventListener('click', close);
  previousButton.addEventListener('click', () => show(index - 1));
  nextButton.addEventListener('click', () => show(index + 1));
  // The dialog's own Escape handling would close it behind our back.
  view.addEventListener('cancel', (event) => event.preventDefault());
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('resize', refit);
  stage.addEventListener('load', refit, true);

  document.body.append(view);
  // An overlay opening above the presentation ends it first.
  const release = overlayShown({ kind: 'presentation', giveWay: close, isShown: () => view.isConnected });
  if (typeof view.showModal === 'function') view.showModal();
  else view.setAttribute('open', '');
  show(0);
  stage.focus();
  try {
    void view.requestFullscreen?.()?.catch(() => undefined);
  } catch {
    // Full screen is a nicety; a refusal leaves the full-window view.
  }

  return {
    close,
    next: () => show(index + 1),
    previous: () => show(index - 1),
    get index() {
      return index;
    },
    get length() {
      return slides.length;
    },
  };
}
