// Identifiers of a shared document: actors, characters, versions.

/** The author of the text a session starts from. */
export const BASE_ACTOR = '@base';

const ACTOR_PATTERN = /^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/;

export function isActorId(value: unknown): value is string {
  return typeof value === 'string' && ACTOR_PATTERN.test(value);
}

export function assertActorId(value: unknown): string {
  if (!isActorId(value)) throw new Error('actorId must be a stable 1-64 character identifier');
  return value;
}

export function isSequence(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 1;
}

/** A character id: an actor (or the initial text's author), ":" and a sequence number. */
export function isCharacterId(value: unknown): value is string {
  if (typeof value !== 'string' || value.length > 320) return false;
  const colon = value.lastIndexOf(':');
  if (colon <= 0) return false;
  const actor = value.slice(0, colon);
  const digits = value.slice(colon + 1);
  if (!/^[1-9][0-9]*$/.test(digits) || !isSequence(Number(digits))) return false;
  return actor === BASE_ACTOR || isActorId(actor);
}

/**
 * Orders two actor ids by UTF-16 code units. Every replica must break ties
 * the same way, so the comparison may not follow the page's locale.
 */
export function compareActors(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export interface Version {
  readonly actor: string;
  readonly seq: number;
}

/** Older than every operation's version. */
export const NO_VERSION: Version = Object.freeze({ actor: '', seq: 0 });

/** Whether `a` is newer than `b`: a higher seq, or at an equal seq the greater actor id. */
export function isNewerVersion(a: Version, b: Version): boolean {
  return a.seq !== b.seq ? a.seq > b.seq : compareActors(a.actor, b.actor) > 0;
}

/** The number of Unicode code points in `text`. */
export function codePointLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i += 1;
    }
    count += 1;
  }
  return count;
}

/** A new random id: a UUID where the platform makes one, else time and random digits. */
export function randomId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 12)}`;
}
