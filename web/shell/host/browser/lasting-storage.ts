// Lasting storage for the Browser Library: the browser may clear an origin's
// files when space runs low unless the page asked for them to be kept. The
// page asks once, when something the user keeps is first saved here, and
// remembers the answer for the sidebar's notice.

/** The parts of the browser's storage manager this asks. */
export interface PersistenceManager {
  persist?: () => Promise<boolean>;
  persisted?: () => Promise<boolean>;
}

/** Not asked yet on this page, kept, or refused by the browser. */
export type LastingStorageState = 'unasked' | 'granted' | 'refused';

export interface LastingStorage {
  /** Asks the browser to keep this origin's files (once per page; later calls share the answer). */
  ask(): Promise<boolean>;
  /** The answer so far, waiting for a request that is on its way. */
  state(): Promise<LastingStorageState>;
}

export function createLastingStorage(manager: PersistenceManager | undefined): LastingStorage {
  let request: Promise<boolean> | undefined;

  async function askBrowser(): Promise<boolean> {
    try {
      if (await manager?.persisted?.()) return true;
      return manager?.persist ? (await manager.persist()) === true : false;
    } catch {
      return false;
    }
  }

  return {
    ask: () => (request ??= askBrowser()),
    async state() {
      if (!request) return 'unasked';
      return (await request) ? 'granted' : 'refused';
    },
  };
}
