// Which targets of the publishing panel can work here, decided once from the
// callbacks the host handed over: a missing callback switches its target off.

/** What the panel can do with the callbacks it was given. */
export interface PublishingCapabilities {
  /**
   * Portable HTML. Only the HTML exporter writes it: a bundle saver alone
   * would offer a target whose action has nothing to call.
   */
  readonly html: boolean;
  /** The print window. */
  readonly pdf: boolean;
  /** Word, EPUB, LaTeX and OpenDocument through the local export engine. */
  readonly pandoc: boolean;
  /** A static site folder. */
  readonly staticSite: boolean;
  /** Password-encrypted site archives. */
  readonly encryption: boolean;
  /** The hand-off to a Pennafold workspace. */
  readonly pennaFold: boolean;
}

export interface CapabilitySources {
  htmlExporter?: unknown;
  pdfExporter?: unknown;
  api?: Record<string, unknown> | null;
  pennaFold?: { destination?: unknown; send?: unknown } | null;
  cryptoImpl?: unknown;
  /** Whether a hand-off destination passes the destination check. */
  isValidDestination(destination: unknown): boolean;
}

const isFunction = (value: unknown): boolean => typeof value === 'function';

export function detectPublishingCapabilities(sources: CapabilitySources): PublishingCapabilities {
  const api = sources.api ?? {};
  const saver = isFunction(api.saveBundle);
  const crypto = sources.cryptoImpl as { subtle?: unknown } | null | undefined;
  const handoff = sources.pennaFold ?? {};
  return {
    html: isFunction(sources.htmlExporter),
    pdf: isFunction(sources.pdfExporter),
    pandoc: isFunction(api.executePandoc) && isFunction(api.detectPandoc) && isFunction(api.chooseFiles),
    staticSite: saver && isFunction(api.renderStaticMarkdown),
    encryption: Boolean(crypto && typeof crypto.subtle === 'object' && crypto.subtle),
    pennaFold: isFunction(handoff.send) && handoff.destination != null && sources.isValidDestination(handoff.destination),
  };
}

/** The frozen capability object the panel works from. */
export function createPublishingCapabilityModel(sources: CapabilitySources): PublishingCapabilities {
  return Object.freeze(detectPublishingCapabilities(sources));
}
