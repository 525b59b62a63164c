import { listen, type UnlistenFn } from './events';
import { invoke } from './invoke';

/** The shell's event for a close request of this window. */
export const CLOSE_REQUESTED_EVENT = 'brindlemar://close-requested';

/** Files dropped on the window; the payload is {paths, position: {x, y}}. */
export const DRAG_DROP_EVENT = 'brindlemar://drag-drop';

export interface CloseRequest {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

/**
 * While a handler is installed the shell no longer closes this window by
 * itself: each close request runs the handler, and the window is destroyed
 * afterwards unless the handler called `preventDefault()` (at once, before
 * any await).
 */
export function onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<UnlistenFn> {
  return listen(CLOSE_REQUESTED_EVENT, async () => {
    let prevented = false;
    const request: CloseRequest = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    await handler(request);
    if (!prevented) await invoke('plugin:window|destroy');
  });
}
