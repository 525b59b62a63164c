// How the panel writes sizes, times, hashes and the file's Git state.
import { currentInterfaceLocale, lookupMessage } from '../../i18n';

export const SHORT_HASH = 12;

export const shortHash = (hash: unknown) => (typeof hash === 'string' ? hash.slice(0, SHORT_HASH) : '');

/** Bytes below 1 KiB, KiB below 1 MiB (one decimal under 10 KiB), else MiB with one decimal. */
export function formatSize(bytes: unknown): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return lookupMessage('trust.unknownSize');
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) {
    const kib = bytes / 1024;
    return `${kib < 10 ? kib.toFixed(1) : Math.round(kib)} KiB`;
  }
  return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
}

/** A time (ms since the epoch, or an ISO text) in the interface language, medium date and short time. */
export function formatTime(time: unknown): string {
  const date = typeof time === 'number' || typeof time === 'string' ? new Date(time) : null;
  if (!date || Number.isNaN(date.getTime())) return lookupMessage('trust.unknownTime');
  return new Intl.DateTimeFormat(currentInterfaceLocale(), { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

/** What the backend reports of a file in Git. */
export interface GitAwareness {
  gitAvailable?: boolean;
  repository?: boolean;
  repositoryRoot?: string;
  branch?: string;
  detached?: boolean;
  tracked?: boolean;
  staged?: boolean;
  modified?: boolean;
  untracked?: boolean;
  conflicted?: boolean;
}

/** The file card's words for a file in a repository. */
export function gitFileWords(awareness: GitAwareness): string {
  if (!awareness.gitAvailable) return lookupMessage('trust.gitMissing');
  if (!awareness.repository) return lookupMessage('trust.notRepository');
  if (awareness.conflicted) return lookupMessage('trust.gitConflict');
  const words = (['untracked', 'staged', 'modified'] as const).filter((flag) => awareness[flag]).map((flag) => lookupMessage(`trust.${flag}`));
  if (words.length > 0) return words.join(' · ');
  return lookupMessage(awareness.tracked ? 'trust.clean' : 'trust.notTracked');
}

export function gitBranchWords(awareness: GitAwareness): string {
  if (awareness.detached && awareness.branch) return lookupMessage('trust.detached', { hash: awareness.branch });
  return awareness.branch || '—';
}
