// What the panel makes of what the user typed: an actor id from a name, a
// server address that may be used, and errors that carry a catalog key.
import type { MessageValues } from '../../i18n';

/** An error whose message is a catalog text, shown in the current language. */
export class PanelError extends Error {
  constructor(
    readonly key: string,
    readonly values?: MessageValues,
  ) {
    super(key);
  }
}

/**
 * An actor id made from a typed name: characters other than ASCII letters,
 * digits, ".", "_" and "-" become "-", and leading characters that are not
 * letters or digits are dropped (an actor id must begin with one). Answers
 * null when nothing is left: "王小明" gives no id, "Ana María" gives "Ana-Mar-a".
 */
export function safeActorId(name: unknown): string | null {
  const replaced = String(name ?? '').replace(/[^A-Za-z0-9._-]/g, '-');
  const trimmed = replaced.replace(/^[^A-Za-z0-9]+/, '').slice(0, 64);
  return trimmed || null;
}

/** `text` trimmed and cut to `limit` characters. */
export function cutText(text: unknown, limit: number): string {
  const trimmed = String(text ?? '').trim();
  return trimmed.length <= limit ? trimmed : Array.from(trimmed).slice(0, limit).join('').trim();
}

/** Loopback names an unencrypted ws:// address may use. */
export const LOOPBACK_WEBSOCKET_HOSTS: readonly string[] = Object.freeze(['localhost', '127.0.0.1', '[::1]']);

/**
 * A server address the panel may connect to: ws:// or wss://, no user name
 * or password, ws:// only to `loopbackHosts`; the fragment is dropped.
 */
export function checkServerAddress(address: string, loopbackHosts: readonly string[] = LOOPBACK_WEBSOCKET_HOSTS): string {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    throw new PanelError('collaboration.useAWsOrWssWebsocketAddress');
  }
  if (url.protocol !== 'ws:' && url.protocol !== 'wss:') throw new PanelError('collaboration.useAWsOrWssWebsocketAddress');
  if (url.username || url.password) throw new PanelError('collaboration.keepCredentialsOutOfTheServerAddressUse');
  if (url.protocol === 'ws:' && !loopbackHosts.includes(url.hostname.toLowerCase())) throw new PanelError('collaboration.remoteCollaborationServersMustUseEncryptedWss');
  url.hash = '';
  return url.href;
}

/** The smallest change from `before` to `after`, in code points: common prefix and suffix left out. */
export function codePointChange(before: string, after: string): TextChange {
  let prefix = 0;
  const shorter = Math.min(before.length, after.length);
  while (prefix < shorter && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix += 1;
  if (prefix > 0 && isHighSurrogate(before.charCodeAt(prefix - 1))) prefix -= 1;
  let suffix = 0;
  while (suffix < shorter - prefix && before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)) suffix += 1;
  if (suffix > 0 && isLowSurrogate(before.charCodeAt(before.length - suffix))) suffix -= 1;
  return {
    start: countCodePoints(before, 0, prefix),
    deleteCount: countCodePoints(before, prefix, before.length - suffix),
    text: after.slice(prefix, after.length - suffix),
  };
}

export interface TextChange {
  start: number;
  deleteCount: number;
  text: string;
}

/**
 * `local` moved onto a text that `remote` already changed, both made on the
 * same text: positions after the remote change shift by its length, a local
 * insertion at the same spot goes first, and what the remote change already
 * removed is not deleted again.
 */
export function rebaseChange(local: TextChange, remote: TextChange): TextChange {
  const remoteEnd = remote.start + remote.deleteCount;
  const inserted = codePointLength(remote.text);
  const shift = inserted - remote.deleteCount;
  const start = local.start <= remote.start ? local.start : local.start >= remoteEnd ? local.start + shift : remote.start + inserted;
  const localEnd = local.start + local.deleteCount;
  const end = localEnd <= remote.start ? localEnd : localEnd >= remoteEnd ? localEnd + shift : remote.start;
  return { start, deleteCount: Math.max(0, end - start), text: local.text };
}

const codePointLength = (text: string) => countCodePoints(text, 0, text.length);

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

function countCodePoints(text: string, from: number, to: number): number {
  let count = 0;
  for (let i = from; i < to; i += 1) {
    if (isHighSurrogate(text.charCodeAt(i)) && i + 1 < to && isLowSurrogate(text.charCodeAt(i + 1))) i += 1;
    count += 1;
  }
  return count;
}
