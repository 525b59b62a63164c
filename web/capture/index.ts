// The capture inbox: the queue of notes, reading items and searches kept on
// this device, and the dialog that fills and sends it. The queue needs no
// page; the dialog is loaded on its first opening.

export { tagCaptureError, captureErrorCode, type CaptureError, type CaptureErrorCode } from './capture-errors';
export {
  MOBILE_CAPTURE_KINDS,
  MobileCaptureQueue,
  createLocalStorageCaptureQueue,
  type CaptureHandler,
  type CaptureHandlers,
  type CaptureStorage,
  type FlushResult,
  type MobileCaptureItem,
  type MobileCaptureKind,
  type QuickNoteItem,
  type ReadLaterItem,
  type SearchItem,
} from './mobile-capture';
export { createMobilePanel, parseCaptureFilters, type MobilePanel, type MobilePanelOptions } from './mobile-panel';
