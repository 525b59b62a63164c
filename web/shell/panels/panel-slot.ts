// Panels are separate modules loaded on their first opening. Each lives in a
// slot: empty until then, afterwards the one instance for the page's
// lifetime. Openings that arrive while the panel is being created wait for
// the same creation; a creation that fails leaves the slot empty so the next
// opening tries again.

export interface PanelSlot<T> {
  /** The panel, creating it on the first call. */
  get(): Promise<T>;
  /** The panel once created, else null. */
  current(): T | null;
}

export function createPanelSlot<T>(create: () => Promise<T>): PanelSlot<T> {
  let panel: T | null = null;
  let creating: Promise<T> | null = null;
  return {
    get() {
      if (panel !== null) return Promise.resolve(panel);
      creating ??= create().then(
        (created) => {
          panel = created;
          creating = null;
          return created;
        },
        (error: unknown) => {
          creating = null;
          throw error;
        },
      );
      return creating;
    },
    current: () => panel,
  };
}
