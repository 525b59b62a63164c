// Small page helpers every area of the interface shares; they import nothing
// from the rest of the interface.

/** Paths: both separators and drive roots are accepted; "web:/" paths belong to the browser edition. */
export { baseName, parentPath, joinPath, stemName, isDocumentName, isWebPath, normalizeWebPath } from './paths';

/** Ordering of asynchronous work. */
export { createTaskQueue, type TaskQueue } from './task-queue';
export { createGenerationGuard, type GenerationGuard, type GenerationToken } from './generation-guard';

/** The page's next idle moment, or the moment after its next frame, for work run in steps. */
export { afterNextFrame, atIdleMoment } from './idle-moment';

/** A response body read within a byte limit. */
export { readLimitedStream } from './limited-stream';

/** A change refused because the text is held read-only, with the key of the reason. */
export { ReadOnlyError } from './read-only';

/** Failures of work nobody waits on: said on the console. */
export { logFailure } from './report';

/** Stacking levels of the overlays and the record of those open. */
export { OVERLAY_LEVELS, claimOverlay, isCovered, mayOpenOverlay, overlayShown, topOverlay, type OverlayEntry, type OverlayKind, type OverlayRequest } from './overlay-layers';

/** A dialog's overlay on the page: its keys, Tab kept among its controls, the focus given back. */
export { cycleFocus, panelKeys, rememberFocus, showPanelOverlay, wrapFocus, type PanelKeys } from './panel-overlay';

/** The platform the page runs on and its accelerator labels. */
export { detectPlatform, formatShortcut, type Platform } from './platform';

/** Which edition the page runs in. */
export { hasShellInternals } from './edition';

/** Standard Base64 of bytes, and its strict reading. */
export { bytesToBase64, canonicalBase64ToBytes } from './base64';

/** Scrolling to an element of the page that may be left undrawn while far from view. */
export { revealElement, REVEAL_EVENT } from './reveal';

/** Line breaks: texts read with LF only, and an edited copy given back the line breaks of its original. */
export { dominantLineEnding, normalizeLineBreaks, normalizedIndex, trailingLineFeeds, withLineBreaksOf, type NormalizedText } from './line-breaks';
export { commonLength, commonSuffixLength } from './common-length';

/** The keys of Undo and Redo. */
export { historyKey } from './history-keys';
