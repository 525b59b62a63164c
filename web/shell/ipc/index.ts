// The page side of the desktop shell's command transport, used by the host
// object: commands with `invoke`, backend events with `listen`, and the
// window's close requests. Outside the desktop program each call throws.
export { invoke } from './invoke';
export { listen, unlisten, type EventHandler, type ShellEvent, type UnlistenFn } from './events';
export { CLOSE_REQUESTED_EVENT, DRAG_DROP_EVENT, onCloseRequested, type CloseRequest } from './window';
export type { InvokeArgs, InvokeOptions, ShellInternals } from './internals';
