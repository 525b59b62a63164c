// Fake frames and a fake message target for tests of the host: each frame
// keeps what the host posts to it, and a test speaks as the extension in it.
import { PLUGIN_PROTOCOL, PluginHost, type PluginHostOptions } from './plugin-host';

export type Message = Record<string, unknown>;

export interface FakeFrame {
  contentWindow: { postMessage(message: Message, origin: string): void } | null;
  readonly posted: Message[];
  readonly name: string;
  removed: boolean;
  addEventListener(type: 'load', listener: () => void): void;
  remove(): void;
  /** The page inside reports it loaded. */
  load(): void;
  /** The token the host gave this frame. */
  token(): unknown;
  /** The types of the messages posted to it, in order. */
  types(): unknown[];
}

function fakeFrame(name: string): FakeFrame {
  const posted: Message[] = [];
  const loadListeners: (() => void)[] = [];
  return {
    contentWindow: { postMessage: (message) => void posted.push(message) },
    posted,
    name,
    removed: false,
    addEventListener: (_type, listener) => void loadListeners.push(listener),
    remove() {
      this.removed = true;
      this.contentWindow = null;
    },
    load: () => loadListeners.splice(0).forEach((listener) => listener()),
    token: () => posted.find((message) => message.type === 'init')?.token,
    types: () => posted.map((message) => message.type),
  };
}

/** A host over fake frames; `send` delivers a message from a frame as its extension would post it. */
export function fakePluginHost(options: PluginHostOptions = {}) {
  const frames: FakeFrame[] = [];
  const listeners = new Set<(event: MessageEvent) => void>();
  const messageTarget = {
    addEventListener: (_type: 'message', listener: (event: MessageEvent) => void) => void listeners.add(listener),
    removeEventListener: (_type: 'message', listener: (event: MessageEvent) => void) => void listeners.delete(listener),
  };
  const host = new PluginHost({
    messageTarget,
    createFrame: (manifest) => {
      const frame = fakeFrame(manifest.id);
      frames.push(frame);
      return frame as never;
    },
    ...options,
  });
  const frame = (id: string) => {
    const found = frames.findLast((candidate) => candidate.name === id);
    if (!found) throw new Error(`no frame for ${id}`);
    return found;
  };
  /** Delivers `data` (protocol and the frame's token added) from the frame of extension `id`, through the target's listeners. */
  const send = async (id: string, data: Message, source: unknown = frame(id).contentWindow) => {
    const event = { data: { protocol: PLUGIN_PROTOCOL, token: frame(id).token(), ...data }, source } as MessageEvent;
    await Promise.all([...listeners].map((listener) => listener(event)));
    // The listener does not return the handling; let its awaited steps run.
    await new Promise((settled) => setTimeout(settled, 0));
  };
  return { host, frames, frame, send, listeners };
}

/** A manifest with the given capabilities and whatever else is overridden. */
export function manifest(id: string, capabilities: string[] = [], extra: Record<string, unknown> = {}) {
  return { id, name: `Extension ${id}`, version: '1.0.0', source: 'brindlemar.register("command", { id: "run", title: "Run" });', capabilities, ...extra };
}
