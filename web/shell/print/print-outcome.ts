// How a print went, as the desktop shell tells the print view: "printing"
// once the user chose Print in the dialog, then "cancelled", "failed" (with
// the reason, and a cause with the folder when the PDF's folder shows why:
// it is gone, cannot be written to, its disk is full, or it refuses the
// file's name), "saved" (with the PDF's path, once its file is final) or
// "printed". The browser's own printing tells nothing.
import { baseName } from '../../core/paths';
import { lookupMessage } from '../../i18n';

/** The window event the shell dispatches in the print view. */
export const PRINT_OUTCOME_EVENT = 'brindlemar-print-outcome';

/** Why a print to a file failed, as its folder shows it, with the text that says what to do. */
const CAUSE_MESSAGES = {
  missingFolder: 'print.failedMissingFolder',
  readOnlyFolder: 'print.failedReadOnlyFolder',
  diskFull: 'print.failedDiskFull',
  nameRefused: 'print.failedNameRefused',
} as const;

type Cause = { kind: keyof typeof CAUSE_MESSAGES; folder: string; name: string };

type Outcome =
  | { outcome: 'printing' | 'cancelled' | 'printed' }
  | { outcome: 'failed'; reason: string; cause?: Cause }
  | { outcome: 'saved'; file: string };

function causeOf(kind: unknown, folder: unknown, name: unknown): Cause | undefined {
  if (typeof kind !== 'string' || !Object.hasOwn(CAUSE_MESSAGES, kind) || typeof folder !== 'string' || !folder) return undefined;
  return { kind: kind as Cause['kind'], folder, name: typeof name === 'string' ? name : '' };
}

function outcomeOf(detail: unknown): Outcome | null {
  if (!detail || typeof detail !== 'object') return null;
  const { outcome, reason, file, cause, folder, name } = detail as Record<string, unknown>;
  if (outcome === 'printing' || outcome === 'cancelled' || outcome === 'printed') return { outcome };
  if (outcome === 'failed' && typeof reason === 'string') {
    const known = causeOf(cause, folder, name);
    return known ? { outcome, reason, cause: known } : { outcome, reason };
  }
  if (outcome === 'saved' && typeof file === 'string') return { outcome, file };
  return null;
}

function statusText(told: Outcome): string {
  switch (told.outcome) {
    case 'printing':
      return lookupMessage('print.printing');
    case 'cancelled':
      return '';
    case 'printed':
      return lookupMessage('print.printed');
    case 'failed':
      if (told.cause) {
        const { kind, folder, name } = told.cause;
        return lookupMessage(CAUSE_MESSAGES[kind], { folder: baseName(folder) || folder, name });
      }
      return lookupMessage('print.failed', { reason: told.reason || lookupMessage('print.failedUnknown') });
    case 'saved':
      return lookupMessage('print.saved', { file: told.file });
  }
}

function show(status: HTMLElement, text: string, error: boolean): void {
  status.textContent = text;
  // The status stays on the toolbar's one line; the whole text is its tooltip.
  status.title = text;
  status.classList.toggle('is-error', error);
}

/**
 * Shows each outcome in `status` and keeps `printButton` disabled while a
 * print runs, so a second print never starts in the middle of one. A click
 * on `printButton` clears the last outcome: it belongs to the print before.
 * Answers the function that stops listening.
 */
export function followPrintOutcomes(status: HTMLElement, printButton: HTMLButtonElement, target: EventTarget = window): () => void {
  const listener = (event: Event) => {
    const told = outcomeOf((event as CustomEvent).detail);
    if (!told) return;
    printButton.disabled = told.outcome === 'printing';
    show(status, statusText(told), told.outcome === 'failed');
  };
  const clear = () => show(status, '', false);
  target.addEventListener(PRINT_OUTCOME_EVENT, listener);
  printButton.addEventListener('click', clear);
  return () => {
    target.removeEventListener(PRINT_OUTCOME_EVENT, listener);
    printButton.removeEventListener('click', clear);
  };
}
