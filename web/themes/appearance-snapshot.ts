// A snapshot of what themes change on the page: the body's and the root's
// style attributes and the body's theme data attributes. Restoring puts every
// part back exactly, removing an attribute that was absent.

export interface AppearanceSnapshot {
  readonly bodyStyle: string | null;
  readonly rootStyle: string | null;
  readonly theme: string | null;
  readonly customTheme: string | null;
}

export function takeAppearanceSnapshot(body: HTMLElement = document.body, root: HTMLElement = document.documentElement): AppearanceSnapshot {
  return {
    bodyStyle: body.getAttribute('style'),
    rootStyle: root.getAttribute('style'),
    theme: body.getAttribute('data-theme'),
    customTheme: body.getAttribute('data-custom-theme'),
  };
}

function put(element: HTMLElement, name: string, value: string | null): void {
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}

/**
 * Style goes back through the style object: the page's security policy
 * refuses style attributes written as markup, but not through the CSSOM.
 */
function putStyle(element: HTMLElement, value: string | null): void {
  element.style.cssText = value ?? '';
  if (value === null) element.removeAttribute('style');
}

export function restoreAppearanceSnapshot(snapshot: AppearanceSnapshot, body: HTMLElement = document.body, root: HTMLElement = document.documentElement): void {
  putStyle(body, snapshot.bodyStyle);
  putStyle(root, snapshot.rootStyle);
  put(body, 'data-theme', snapshot.theme);
  put(body, 'data-custom-theme', snapshot.customTheme);
}
