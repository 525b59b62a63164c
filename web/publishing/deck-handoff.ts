// Handing a document's Markdown to one workspace of the companion
// slide-deck application. Nothing is sent until the user has typed the
// exact destination address.
import { normalizePublishingResult, type PublishingResult } from './publishing-request';
import { checkSiteWebPath } from './site-paths';
import { checkText, isRecord, optionalText } from './text-rules';

export interface DeckDestination {
  origin: string;
  workspaceId: string;
}

export interface DeckDocument {
  title: string;
  markdown: string;
  sourceName?: string | null;
}

export interface DeckAsset {
  path: string;
  mime?: string | null;
  reference: string;
}

export interface DeckHandoffRequest {
  kind: 'pennafold';
  method: 'POST';
  url: string;
  destination: DeckDestination;
  body: {
    type: 'pennafold.markdown.v1';
    workspaceId: string;
    document: { title: string; markdown: string; sourceName: string | null };
    assets: { path: string; mime: string; reference: string }[];
  };
}

export interface DeckHandoffCancelled {
  status: 'cancelled';
  reason: string;
  expectedDestination: string;
}

export interface DeckHandoffInput {
  destination: unknown;
  document: unknown;
  assets?: unknown;
}

/** The destination reduced to its normalised origin and workspace id. */
export function checkDeckDestination(destination: unknown): DeckDestination {
  if (!isRecord(destination)) throw new Error('Pennafold destination is invalid');
  let url: URL;
  try {
    url = new URL(String(destination.origin));
  } catch {
    throw new Error('Pennafold origin is invalid');
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.pathname !== '/' || url.href.includes('?') || url.href.includes('#')) {
    throw new Error('Pennafold origin must be a credential-free HTTPS origin');
  }
  const workspaceId = checkText(destination.workspaceId, 'Pennafold workspace', 128);
  if (!/^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$/.test(workspaceId)) throw new Error('Pennafold workspace is invalid');
  return { origin: url.origin, workspaceId };
}

/** The address the user confirms: origin + "/workspaces/" + the encoded workspace id. */
export function deckHandoffDestination(destination: unknown): string {
  const { origin, workspaceId } = checkDeckDestination(destination);
  return `${origin}/workspaces/${encodeURIComponent(workspaceId)}`;
}

/** The request to send, or the cancelled plan when the confirmation is not the exact address. */
export function planDeckHandoff({ destination, document, assets = [] }: DeckHandoffInput, confirmation: unknown): DeckHandoffRequest | DeckHandoffCancelled {
  const checked = checkDeckDestination(destination);
  const address = deckHandoffDestination(checked);
  if (confirmation !== address) {
    return { status: 'cancelled', reason: 'The exact Pennafold destination was not confirmed', expectedDestination: address };
  }
  if (!isRecord(document) || typeof document.markdown !== 'string' || !Array.isArray(assets)) throw new Error('Pennafold document is invalid');
  const planned = assets
    .map((asset: unknown) => {
      if (!isRecord(asset)) throw new Error('Pennafold document is invalid');
      return {
        path: checkSiteWebPath(asset.path, 'Asset path'),
        mime: optionalText(asset.mime, 'Asset MIME type', 100) ?? 'application/octet-stream',
        reference: checkText(asset.reference, 'Asset reference', 2048),
      };
    })
    .sort((a, b) => a.path.localeCompare(b.path));
  return {
    kind: 'pennafold',
    method: 'POST',
    url: `${checked.origin}/api/import/markdown`,
    destination: checked,
    body: {
      type: 'pennafold.markdown.v1',
      workspaceId: checked.workspaceId,
      document: {
        title: checkText(document.title, 'Document title', 200),
        markdown: document.markdown,
        sourceName: optionalText(document.sourceName, 'Source name', 300),
      },
      assets: planned,
    },
  };
}

export interface DeckHandoffCallbacks {
  /** Asks the user to type the address; answers what was typed. */
  confirmDestination(address: string, destination: DeckDestination): string | null | Promise<string | null>;
  send(request: DeckHandoffRequest): unknown;
}

/** Confirms, plans and sends; answers the normalised result, or the cancelled plan without sending. */
export async function sendDeckHandoff(input: DeckHandoffInput, callbacks: Partial<DeckHandoffCallbacks> = {}): Promise<PublishingResult | DeckHandoffCancelled> {
  const destination = checkDeckDestination(input?.destination);
  const { confirmDestination, send } = callbacks;
  if (typeof confirmDestination !== 'function' || typeof send !== 'function') throw new Error('Pennafold confirmation and send callbacks are required');
  const confirmation = await confirmDestination(deckHandoffDestination(destination), destination);
  const plan = planDeckHandoff(input, confirmation);
  if ('status' in plan) return plan;
  return normalizePublishingResult(plan, await send(plan));
}
