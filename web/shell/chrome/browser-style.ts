// The browser edition's style sheet, loaded on its own so the desktop never
// carries it. The promise settles once the sheet applies.
export function loadBrowserStyleSheet(): Promise<unknown> {
  return import('./browser-mobile.css');
}
