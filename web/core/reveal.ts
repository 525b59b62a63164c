// Parts of a long page may be left undrawn while far from view (the visual
// editor's far-off blocks keep their text but not their layout). Whatever
// scrolls to an element asks first that it be drawn.

/** Marks the element of an undrawn top-level block of the visual editor (its style hides it). */
export const UNDRAWN_ATTRIBUTE = 'data-brin-undrawn';

/** The event, bubbling from the element, by which the page asks that it be drawn at once. */
export const REVEAL_EVENT = 'brindlemar-reveal';

/** Has `element` drawn, then scrolls it into view. */
export function revealElement(element: Element, options?: ScrollIntoViewOptions): void {
  element.dispatchEvent(new Event(REVEAL_EVENT, { bubbles: true }));
  element.scrollIntoView?.(options);
}
