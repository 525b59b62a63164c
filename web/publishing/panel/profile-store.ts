// The saved export profiles as the panel knows them. Every change passes
// through one serial queue, so a save or delete always starts from the list
// the previous one left. A stored value that cannot be read is never
// overwritten by a profile change: only an explicit reset replaces it.
import { createTaskQueue } from '../../core/task-queue';
import { parseExportProfiles, profileFromPublishingDraft, serializeExportProfiles, type ExportProfile } from '..';
import type { FormDraft } from './draft';

export interface ProfileStorage {
  loadProfiles?(): unknown;
  saveProfiles?(text: string): unknown;
}

export interface ProfileStore {
  /** Reads the stored value once; later calls wait for that first read. */
  load(): Promise<void>;
  /** Deep copies of the known profiles, sorted by name. */
  list(): ExportProfile[];
  /** Why the stored profiles could not be read, or null. */
  unreadable(): string | null;
  /** Whether profile changes can be stored at all. */
  readonly writable: boolean;
  /** Stores the draft as a profile, replacing the one with its id; answers the stored profile. */
  saveDraft(draft: FormDraft): Promise<ExportProfile>;
  remove(id: string): Promise<void>;
  /** Replaces the stored value with the empty list. */
  reset(): Promise<void>;
  /** Forgets every profile. */
  clear(): void;
}

/** Thrown by a profile change while the stored profiles are unreadable. */
export class UnreadableProfilesError extends Error {
  constructor(readonly detail: string) {
    super(`Saved profiles could not be read: ${detail}`);
  }
}

/** The profiles of the `initialProfiles` option: stored text, a stored object or a list of profiles. */
export function parseInitialProfiles(value: unknown): ExportProfile[] {
  if (value === undefined || value === null) return [];
  try {
    if (Array.isArray(value)) return parseExportProfiles({ version: 1, profiles: value });
    if (typeof value === 'string' || typeof value === 'object') return parseExportProfiles(value);
  } catch {
    // Whatever was wrong, the caller learns one thing: these profiles cannot be used.
  }
  throw new Error('Initial export profiles are invalid');
}

const byName = (a: ExportProfile, b: ExportProfile) => a.name.localeCompare(b.name);
const copy = (profile: ExportProfile): ExportProfile => structuredClone(profile);

export function createProfileStore(initial: ExportProfile[], storage: ProfileStorage): ProfileStore {
  let profiles = [...initial].sort(byName);
  let problem: string | null = null;
  let loading: Promise<void> | null = null;
  const queue = createTaskQueue<() => Promise<unknown>, unknown>((task) => task());
  const store = async (list: ExportProfile[]) => {
    if (!storage.saveProfiles) throw new Error('Saved profiles cannot be stored here');
    await storage.saveProfiles(serializeExportProfiles(list));
    profiles = list;
  };
  const refuseWhenUnreadable = () => {
    if (problem !== null) throw new UnreadableProfilesError(problem);
  };

  async function read() {
    if (!storage.loadProfiles) return;
    try {
      const stored = await storage.loadProfiles();
      if (stored !== null && stored !== undefined) profiles = parseExportProfiles(stored).sort(byName);
    } catch (error) {
      problem = error instanceof Error ? error.message : String(error);
    }
  }

  return {
    load: () => (loading ??= read()),
    list: () => profiles.map(copy),
    unreadable: () => problem,
    writable: typeof storage.saveProfiles === 'function',
    saveDraft: (draft) =>
      queue.enqueue(async () => {
        refuseWhenUnreadable();
        const profile = profileFromPublishingDraft(draft, profiles.map((entry) => entry.id));
        await store([...profiles.filter((entry) => entry.id !== profile.id), profile].sort(byName));
        return copy(profile);
      }) as Promise<ExportProfile>,
    remove: (id) =>
      queue.enqueue(async () => {
        refuseWhenUnreadable();
        await store(profiles.filter((entry) => entry.id !== id));
      }) as Promise<void>,
    reset: () =>
      queue.enqueue(async () => {
        await store([]);
        problem = null;
      }) as Promise<void>,
    clear: () => {
      profiles = [];
    },
  };
}
