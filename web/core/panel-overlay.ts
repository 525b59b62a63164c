// What every dialog over the page does with the focus: Tab kept among its own
// controls.

/**
 * Answers Tab (Shift+Tab) by moving the focus to the next (previous) of
 * `stops`, from the last back to the first and the other way round; from
 * outside them, to the first (last). With no stops, the key is left alone.
 */
export function cycleFocus(event: KeyboardEvent, stops: readonly HTMLElement[]): void {
  if (stops.length === 0) return;
  const index = stops.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (index <= 0 ? stops.length - 1 : index - 1) : index === stops.length - 1 ? 0 : index + 1;
  event.preventDefault();
  stops[next]!.focus();
}
