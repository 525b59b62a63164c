// Links a printed PDF can follow. The desktop's PDF writer draws links as text
// only, so each link to a web or mail address and each link to a part of the
// article, with the part it names, gets a background of a colour of its own
// that is all but transparent. The shell finds these boxes in the PDF and
// lays a link over each; the colour's red, green and blue bytes number the
// mark in the list the page hands over, the first 1.

/** The meta element that hands the shell the list of marks. */
export const PRINT_MARKS_META = 'brindlemar-print-marks';

/** What a mark is: a link to an address, a link to a part of the article, or that part. */
export type PrintMark = { address: string } | { jump: string } | { target: string };

const ADDRESS_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The address a link leads out to, if it is a web or mail address written whole. */
function addressOf(link: HTMLAnchorElement): string | null {
  try {
    const url = new URL(link.getAttribute('href') ?? '');
    return ADDRESS_SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

/** The element of `article` a link to a part of it names. */
function targetOf(link: HTMLAnchorElement, article: HTMLElement): Element | null {
  const href = link.getAttribute('href') ?? '';
  if (!href.startsWith('#') || href.length < 2) return null;
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // A name that does not decode is looked up as written.
  }
  const found = article.ownerDocument.getElementById(id);
  return found && article.contains(found) ? found : null;
}

function mark(element: Element, number: number): void {
  const colour = `rgb(${(number >> 16) & 255} ${(number >> 8) & 255} ${number & 255} / 0.004)`;
  (element as HTMLElement).style.setProperty('--print-mark', colour);
  element.classList.add('print-mark');
}

/** Marks the links of `article` and the parts they name (see above); answers the list. */
export function markPrintLinks(article: HTMLElement): PrintMark[] {
  const marks: PrintMark[] = [];
  const targets = new Set<Element>();
  for (const link of article.querySelectorAll<HTMLAnchorElement>('a[href]')) {
    const address = addressOf(link);
    const target = address === null ? targetOf(link, article) : null;
    if (address === null && target === null) continue;
    if (target && !targets.has(target)) {
      targets.add(target);
      marks.push({ target: target.id });
      // A link named as a target (a footnote's reference) keeps its own mark; its holder shows where it is.
      mark(target.matches('a[href]') ? (target.parentElement ?? target) : target, marks.length);
    }
    marks.push(address !== null ? { address } : { jump: target!.id });
    mark(link, marks.length);
  }
  return marks;
}
