// Which overlay each action opens, for the layering rule of web/core/overlay-layers.
import { OVERLAY_LEVELS, claimOverlay, topOverlay, type OverlayRequest } from '../../core/overlay-layers';
import type { ActionId } from './action-table';

const panel = (id: string): OverlayRequest => ({ kind: 'panel', id });

const ACTION_OVERLAYS: Partial<Record<ActionId, OverlayRequest>> = {
  find: { kind: 'findBar' },
  replace: { kind: 'replace' },
  typography: { kind: 'typography' },
  'command-palette': { kind: 'palette' },
  presentation: { kind: 'presentation' },
  themes: { kind: 'themeStudio' },
  'theme-studio': { kind: 'themeStudio' },
  help: { kind: 'help' },
  'review-changes': { kind: 'changeReview' },
  'writing-review': panel('writing-review'),
  'writing-assistant': panel('assistant'),
  authorship: panel('authorship'),
  'knowledge-notes': panel('knowledge'),
  'knowledge-links': panel('knowledge'),
  'knowledge-graph': panel('knowledge'),
  'knowledge-board': panel('knowledge'),
  'knowledge-tools': panel('knowledge'),
  'version-history': panel('source-safety'),
  'git-awareness': panel('source-safety'),
  'private-sync': panel('source-safety'),
  publish: panel('publishing'),
  collaboration: panel('collaboration'),
  extensions: panel('extensions'),
  'mobile-capture': panel('capture'),
};

/**
 * Applies the layering rule to `action` before it runs: true when it may run
 * (overlays that give way are closed first), false when an overlay at its
 * level or above is open. "find" under an overlay with a search of its own
 * runs that search instead and is then done, so this answers false.
 */
export function clearForAction(action: ActionId): boolean {
  const request = ACTION_OVERLAYS[action];
  if (!request) return true;
  const top = topOverlay();
  if (action === 'find' && top?.find && OVERLAY_LEVELS[top.kind] > OVERLAY_LEVELS.findBar) {
    top.find();
    return false;
  }
  return claimOverlay(request);
}
