import type { HostTransport } from './transport';

type OpenWindow = (url: string, target: string, features: string) => Window | null;

/**
 * Opens an http or https address outside the program: the desktop's link
 * handler, or a new tab without opener or referrer in the browser. Any
 * other scheme fails with "Only web links can be opened."; a text that is no
 * absolute URL fails with the URL parser's error.
 */
export async function openExternalUrl(
  url: string,
  edition: { native: boolean; transport: HostTransport; openWindow: OpenWindow },
): Promise<unknown> {
  const parsed = new URL(url);
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') throw new Error('Only web links can be opened.');
  if (edition.native) return edition.transport.invoke('plugin:opener|open_url', { url: parsed.href });
  const opened = edition.openWindow(parsed.href, '_blank', 'noopener,noreferrer');
  if (opened) opened.opener = null;
  return Boolean(opened);
}
