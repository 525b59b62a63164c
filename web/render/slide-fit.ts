// A slide taller than the window is drawn smaller until it fits, as a slide
// on a projector is: nothing of it sits below the view to be scrolled to.

/** Scales `article` down (never up) to the height of `stage`'s content box. */
export function fitSlide(stage: HTMLElement, article: HTMLElement): void {
  article.style.zoom = '';
  const style = getComputedStyle(stage);
  const room = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const height = article.getBoundingClientRect().height;
  // Laid out at a smaller scale the text wraps at a wider measure, so the
  // slide ends no taller than this ratio makes it.
  article.style.zoom = room > 0 && height > room ? String(Math.floor((room / height) * 1000) / 1000) : '';
}
