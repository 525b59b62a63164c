// Assistant requests on the desktop go through the backend's relay (no CORS,
// no page credentials); an abort of the caller's signal cancels exactly the
// one relayed request.
import { logFailure } from '../../core/report';
import type { HostTransport } from './transport';

interface RelayedResponse {
  status: number;
  body: string;
  contentType: string;
}

/** A random id for one relayed request. */
export function requestId(prefix: string): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function cancelledError(): DOMException {
  return new DOMException('Cancelled', 'AbortError');
}

function relayedHeaders(headers: HeadersInit | undefined): Record<string, string> {
  const entries: [string, string][] =
    headers instanceof Headers ? [...headers.entries()]
    : Array.isArray(headers) ? headers.map(([name, value]) => [name, value])
    : Object.entries(headers ?? {});
  const kept: Record<string, string> = {};
  for (const [name, value] of entries) {
    const lower = name.toLowerCase();
    if (lower !== 'accept' && lower !== 'content-type') kept[name] = String(value);
  }
  return kept;
}

// Statuses whose responses cannot carry a body (the Response constructor refuses one).
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/**
 * `fetch` through the backend relay. The method is not sent (the relay
 * chooses it from the body); "Accept" and "Content-Type" are dropped. Every
 * cancellation fails with the abort error "Cancelled" named "AbortError".
 */
export async function relayAiFetch(transport: HostTransport, url: string | URL, options: RequestInit = {}): Promise<Response> {
  const id = requestId('ai');
  const headers = relayedHeaders(options.headers);
  const signal = options.signal ?? undefined;
  if (signal?.aborted) throw signal.reason ?? cancelledError();
  const cancel = () => void transport.invoke('cancel_ai_request', { requestId: id }).catch(logFailure('Cancelling the provider request'));
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    const result = (await transport.invoke('ai_http_request', {
      request: { requestId: id, url: String(url), headers, body: options.body == null ? '' : String(options.body), timeoutMs: 120000 },
    })) as RelayedResponse;
    return new Response(NULL_BODY_STATUSES.has(result.status) ? null : result.body, {
      status: result.status,
      headers: { 'content-type': result.contentType || 'application/json' },
    });
  } catch (error) {
    if (signal?.aborted || /cancelled/i.test(String(error))) throw cancelledError();
    throw error;
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
}
