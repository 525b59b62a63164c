// The Library's line about a first reading of its folders into the index
// while it runs: how many notes are read of those found so far, with a
// button that stops it. A stopped reading keeps the notes read by then for
// the Library; its next reading goes on from them.
import { bindText } from '../i18n';
import { button, el } from './dom';

type IndexReport = { build: number; indexed: number; total: number } | { build: number; finished: true; stopped: boolean };

const count = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** A report of the host as it sends them, or null when malformed. */
export function indexReportOf(payload: unknown): IndexReport | null {
  const { build, indexed, total, finished, stopped } = (payload ?? {}) as Record<string, unknown>;
  if (!count(build)) return null;
  if (finished === true) return { build, finished: true, stopped: stopped === true };
  return count(indexed) && count(total) ? { build, indexed, total } : null;
}

export interface IndexProgress {
  /** Takes a report of the host. */
  hear(payload: unknown): void;
  /** The line for a newly drawn dialog, showing what runs now. */
  line(): HTMLElement;
}

/** A reading's line shows once the reading has run this long, so a short one never flashes it. */
export const INDEX_PROGRESS_DELAY_MS = 400;

/** `cancel` stops the reading `build`. */
export function createIndexProgress(cancel: (build: number) => unknown): IndexProgress {
  /** The reading heard last and its counts; null when none runs or is stopped. */
  let reading: { build: number; indexed: number; total: number; stopped: boolean } | null = null;
  let revealed = false;
  let revealing: ReturnType<typeof setTimeout> | undefined;
  let stopAsked = false;
  let element: { line: HTMLElement; text: HTMLElement; stop: HTMLButtonElement } | null = null;

  function draw(): void {
    if (!element) return;
    const { line, text, stop } = element;
    line.hidden = !reading || !revealed;
    if (!reading) return;
    const values = { indexed: reading.indexed, total: reading.total };
    bindText(text, reading.stopped ? 'knowledge.indexStopped' : 'knowledge.indexProgress', values);
    stop.hidden = reading.stopped;
    stop.disabled = stopAsked;
  }

  function forget(): void {
    clearTimeout(revealing);
    reading = null;
    revealed = false;
    stopAsked = false;
  }

  function heard(report: { build: number; indexed: number; total: number }): void {
    if (report.build !== reading?.build) {
      forget();
      revealing = setTimeout(() => {
        revealed = true;
        draw();
      }, INDEX_PROGRESS_DELAY_MS);
    }
    reading = { ...report, stopped: false };
  }

  function ended(build: number, stopped: boolean): void {
    if (!reading) return;
    const same = build === reading.build;
    if (same && stopped && revealed) reading = { ...reading, stopped: true };
    // Ended unseen or to the end, or a later reading went to the end: the notice is old.
    else if (same || (reading.stopped && !stopped)) forget();
  }

  return {
    hear(payload) {
      const report = indexReportOf(payload);
      if (!report) return;
      if ('finished' in report) ended(report.build, report.stopped);
      else heard(report);
      draw();
    },
    line() {
      const text = el('span', { className: 'sk-index-progress-text' });
      const stop = button({ className: 'sk-index-stop', key: 'knowledge.indexStop' }, () => {
        if (!reading || reading.stopped || stopAsked) return;
        const { build } = reading;
        stopAsked = true;
        draw();
        void Promise.resolve()
          .then(() => cancel(build))
          .catch(() => {
            // Not stopped: the button may be pressed again.
            if (reading?.build !== build) return;
            stopAsked = false;
            draw();
          });
      });
      const line = el('p', { className: 'sk-index-progress', attrs: { role: 'status' } }, [text, stop]);
      element = { line, text, stop };
      draw();
      return line;
    },
  };
}
