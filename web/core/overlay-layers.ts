// The stacking order of everything that opens over the page, and the record
// of which of those overlays are open. One rule for all of them: while an
// overlay is open, no other overlay at its level or below opens, whoever asks
// (menu, palette, keys, buttons, window events), and an overlay's keys stay
// idle while a higher one is open. The palette and the presentation give way:
// an overlay opening above them closes them first.

/** Stacking levels (CSS z-index) of the overlays, lowest first. */
export const OVERLAY_LEVELS = Object.freeze({
  findBar: 100,
  typography: 1250,
  replace: 1260,
  palette: 1300,
  presentation: 1500,
  themeStudio: 1540,
  /** Every subsystem panel (assistant, writing review, extensions, the other panels' dialogs). */
  panel: 1700,
  help: 1800,
  changeReview: 1900,
  choiceModal: 2000,
});

export type OverlayKind = keyof typeof OVERLAY_LEVELS;

export interface OverlayEntry {
  readonly kind: OverlayKind;
  /** Names one overlay among those of its kind (subsystem panels share one level). */
  readonly id?: string;
  /** Closes the overlay; given by overlays that give way to a higher one (the palette, the presentation). */
  readonly giveWay?: () => void;
  /** The overlay's own search (Ctrl+F while it is the topmost one). */
  readonly find?: () => void;
  /** Whether asking for this overlay while it is open still reaches it (help moving to another article). */
  readonly reopens?: boolean;
  /**
   * Whether the overlay is still on the page. An entry whose overlay was
   * removed without saying so (a page that replaced its body) stops counting.
   */
  readonly isShown?: () => boolean;
}

const recorded = new Set<OverlayEntry>();

/** The recorded overlays still shown. */
function openEntries(): OverlayEntry[] {
  for (const entry of recorded) if (entry.isShown && !entry.isShown()) recorded.delete(entry);
  return [...recorded];
}

/**
 * Records `entry` as open until the returned function is called. Call it when
 * the overlay is shown and the returned function when it is hidden.
 */
export function overlayShown(entry: OverlayEntry): () => void {
  recorded.add(entry);
  return () => {
    recorded.delete(entry);
  };
}

/** The open overlay with the highest level, or null. */
export function topOverlay(): OverlayEntry | null {
  let top: OverlayEntry | null = null;
  for (const entry of openEntries()) if (!top || OVERLAY_LEVELS[entry.kind] >= OVERLAY_LEVELS[top.kind]) top = entry;
  return top;
}

/** The overlay a request names: its kind and, where several share the kind, its id. */
export interface OverlayRequest {
  readonly kind: OverlayKind;
  readonly id?: string;
}

/** Whether `entry` is the overlay `request` names and takes further requests while open. */
const isSame = (entry: OverlayEntry, request: OverlayRequest) => !!entry.reopens && entry.kind === request.kind && entry.id === request.id;

/** Whether the overlay `request` names may open now: every other open overlay lies below its level. */
export function mayOpenOverlay(request: OverlayRequest): boolean {
  const level = OVERLAY_LEVELS[request.kind];
  for (const entry of openEntries()) if (!isSame(entry, request) && OVERLAY_LEVELS[entry.kind] >= level) return false;
  return true;
}

/** Whether an overlay above `entry`'s level is open, so `entry`'s keys stay idle. */
export function isCovered(entry: OverlayEntry): boolean {
  const level = OVERLAY_LEVELS[entry.kind];
  for (const other of openEntries()) if (other !== entry && OVERLAY_LEVELS[other.kind] > level) return true;
  return false;
}

/**
 * Asks to open the overlay `request` names: false when the rule refuses it;
 * else the overlays below it that give way are closed and true is returned.
 */
export function claimOverlay(request: OverlayRequest): boolean {
  if (!mayOpenOverlay(request)) return false;
  const level = OVERLAY_LEVELS[request.kind];
  for (const entry of openEntries()) if (!isSame(entry, request) && entry.giveWay && OVERLAY_LEVELS[entry.kind] < level) entry.giveWay();
  return true;
}
