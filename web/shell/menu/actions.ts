// The one action switch: every command given through the native menu, the
// command palette, the keyboard or the status bar ends here as an action id
// with an optional payload, and runs as the action table says.
import { clearForAction } from './action-layers';
import { actionDefinition, isActionId, type ActionContext, type ActionId } from './action-table';

/** An action id and its optional payload (a path, a help article or a theme id). */
export interface ActionRequest {
  action: ActionId;
  payload?: string;
}

export type RunAction = (request: ActionRequest) => Promise<unknown>;

export interface ActionSwitch {
  /**
   * Runs the action when it is available now and the open overlays let it
   * (web/core/overlay-layers); an unavailable or unknown action does nothing.
   */
  run: RunAction;
  /** Whether the action can run now: what the menu, the palette and the keys show it as. */
  available(action: ActionId): boolean;
}

/** Creates the switch over `context`, which it reads afresh at every call. */
export function createActionSwitch(context: ActionContext): ActionSwitch {
  const available = (action: ActionId) => actionDefinition(action).available(context);
  return {
    available,
    async run({ action, payload }) {
      if (!isActionId(action) || !available(action) || !clearForAction(action)) return undefined;
      return actionDefinition(action).run(context, payload);
    },
  };
}
