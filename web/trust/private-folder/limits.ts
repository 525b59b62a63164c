// The private folder's size and work limits.

export const PRIVATE_SYNC_LIMITS = Object.freeze({
  defaultIterations: 600_000,
  maxObjectBytes: 16_777_216,
  maxObjects: 20_000,
});

export const MIN_ITERATIONS = 200_000;
export const MAX_ITERATIONS = 2_000_000;
export const MAX_MANIFEST_BYTES = 65_536;
/** Room is left for the envelope around the largest payload. */
export const MAX_PAYLOAD_BYTES = PRIVATE_SYNC_LIMITS.maxObjectBytes - 4_096;
export const MIN_PASSWORD_LENGTH = 12;
export const MAX_PARENTS = 100;
