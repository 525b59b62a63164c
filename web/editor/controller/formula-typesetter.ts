// The visual editor's formula typesetter, loaded when a formula is first
// drawn. The editor library draws its formulas through this module (the
// build hands it out for the library's own import of the typesetter), so the
// typesetter no longer loads and starts with every editor. Until it is in, a
// formula shows its source, and is typeset in place once it loads. A
// document that may hold formulas loads it before it shows
// (`loadFormulaTypesetter`), so its formulas show typeset at once.
import type katex from 'katex-export';
import { logFailure } from '../../core/report';
import { escapeHtml } from '../../render/escape';

type Typesetter = typeof katex;
type Options = Parameters<Typesetter['render']>[2];

/** Marks a formula drawn as source in markup, until it is typeset. */
const PENDING_ATTRIBUTE = 'data-brin-pending-formula';

let typesetter: Typesetter | null = null;
let loading: Promise<void> | null = null;
/** Formulas drawn as source meanwhile: each typesets itself in place once the typesetter is in. */
const waiting: ((loaded: Typesetter) => void)[] = [];
let nextPending = 0;

/** Loads the typesetter, once; formulas drawn as source meanwhile are typeset. A failed load is tried again on the next call. */
export function loadFormulaTypesetter(): Promise<void> {
  loading ??= import('katex-export').then(
    (module) => {
      const loaded = module.default;
      typesetter = loaded;
      for (const typeset of waiting.splice(0)) typeset(loaded);
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Whether `text` may hold a formula (inline or display math, or a code block in the formula language). */
export const mayHoldFormulas = (text: string) => /\$|latex/i.test(text);

function later(typeset: (loaded: Typesetter) => void): void {
  waiting.push(typeset);
  loadFormulaTypesetter().catch(logFailure('Loading the formula typesetter'));
}

/** Typesets `source` into `element`; before the typesetter is in, shows the source there. */
function render(source: string, element: HTMLElement, options?: Options): void {
  if (typesetter) return typesetter.render(source, element, options);
  element.textContent = source;
  later((loaded) => {
    element.textContent = '';
    loaded.render(source, element, options);
  });
}

/** The markup of `source` typeset; before the typesetter is in, its source, typeset in the page once it is. */
function renderToString(source: string, options?: Options): string {
  if (typesetter) return typesetter.renderToString(source, options);
  const id = String((nextPending += 1));
  later((loaded) => {
    for (const element of document.querySelectorAll(`[${PENDING_ATTRIBUTE}="${id}"]`)) element.outerHTML = loaded.renderToString(source, options);
  });
  return `<span ${PENDING_ATTRIBUTE}="${id}">${escapeHtml(source)}</span>`;
}

export default { render, renderToString };
