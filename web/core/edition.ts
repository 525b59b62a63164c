/**
 * True inside the desktop web view: the shell injects its internals object
 * into the program's top-level pages, and nowhere else.
 */
export function hasShellInternals(scope: object = globalThis): boolean {
  return '__BRINDLEMAR_INTERNALS__' in scope;
}
