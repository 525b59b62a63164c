// Errors the capture queue and inbox throw for a reason the user can act on
// carry a short code that selects the text shown, and the values it needs.

export type CaptureErrorCode =
  | 'type'
  | 'required'
  | 'tooLong'
  | 'reading'
  | 'items'
  | 'bytes'
  | 'storage'
  | 'coordination'
  | 'damaged'
  | 'filtersJson'
  | 'filtersObject'
  | 'flushing';

export interface CaptureError extends Error {
  captureCode: CaptureErrorCode;
  captureValues: Record<string, string | number>;
}

/** Adds the code and values to `error` and returns the same object. */
export function tagCaptureError<E extends Error>(error: E, code: CaptureErrorCode, values: Record<string, string | number> = {}): E & CaptureError {
  return Object.assign(error, { captureCode: code, captureValues: values });
}

/** The code `error` was tagged with, or null for any other failure. */
export function captureErrorCode(error: unknown): CaptureErrorCode | null {
  return error instanceof Error && typeof (error as Partial<CaptureError>).captureCode === 'string' ? (error as CaptureError).captureCode : null;
}
