// The application's side of running extensions: each runs in a sandboxed
// frame of its own and reaches the application only through messages that
// the host checks, copies and bounds.

/** The capabilities a manifest may request, and the registration kinds they allow. */
export { CAPABILITIES, REGISTRATION_CAPABILITIES, isCapability, type Capability, type RegistrationKind } from './capabilities';

/** Every value that crosses the frame boundary is copied through its JSON text, within a size limit. */
export { cloneJsonMessage, DEFAULT_MESSAGE_LIMIT } from './clone-json-message';

/** The token that ties a frame's messages to its extension. */
export { newPluginToken } from './plugin-token';

/** Manifest checks; failures carry the package code "manifest" and the field. */
export { validateManifest, type PluginManifest } from './manifest';

/** Registration checks: commands, panes, parsers and exporters. */
export { validateRegistration, type PaneLocation, type RegistrationDescriptor } from './registration';

/** The sandbox frame: the program's extension scheme on the desktop, plugin-sandbox.html in the browser. */
export { createSandboxFrame, sandboxFrameAddress, type SandboxFrame } from './sandbox-frame';

/** The host of running extensions. */
export {
  PluginHost,
  PluginUnresponsiveError,
  createPluginHost,
  PLUGIN_PROTOCOL,
  type MessageEventTarget,
  type PluginHandle,
  type PluginHostOptions,
  type PluginRecord,
  type PluginRegistration,
  type RequestContext,
  type RequestHandler,
  type RequestHandlers,
} from './plugin-host';
