// The editor library updates its floating controls on every change, each
// typed key included, even while they are hidden: the selection toolbar draws
// all its buttons again, the slash menu filters its whole list once typing
// pauses for a moment, the link editor resets itself and asks for a frame.
// Here each is updated only while it shows or could show after the change;
// any other update would only find that it stays hidden.
import { linkTooltipState } from '@milkdown/kit/component/link-tooltip';
import type { Ctx } from '@milkdown/kit/ctx';
import type { EditorState, PluginSpec, PluginView } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';

/** Whether a control must see the update that made `view` show `state`, given the state of the last update it saw. */
export type OverlayGate = (view: EditorView, last: EditorState) => boolean;

/** Controls that show only over a selection: the update that empties the selection still reaches them, to hide them. */
export const whileSelected: OverlayGate = (view, last) => !view.state.selection.empty || !last.selection.empty;

/** The menu's trigger, and how far back its library looks for it in the text before the caret. */
const SLASH = '/';
const SLASH_LOOKBACK = 500;

/**
 * The slash menu opens when the text of the caret's block, up to the caret,
 * starts with a slash, and follows every change while it shows (opened from
 * the block handle it filters by the text typed after it).
 */
export function slashMenuGate(className: string): OverlayGate {
  return (view) => {
    const { $from } = view.state.selection;
    const start = Math.max(0, $from.parentOffset - SLASH_LOOKBACK);
    if ($from.parent.isTextblock && $from.parent.textBetween(start, Math.min(start + 1, $from.parentOffset)) === SLASH) return true;
    return shownBeside(view, className);
  };
}

/** Whether the control drawn beside the editor with `className` shows (the library marks it `data-show`). */
function shownBeside(view: EditorView, className: string): boolean {
  const siblings = view.dom.parentElement?.children;
  if (!siblings) return false;
  for (let index = 0; index < siblings.length; index += 1) {
    const element = siblings[index] as HTMLElement;
    if (element.classList.contains(className)) return element.dataset.show === 'true';
  }
  return false;
}

/** A plugin spec whose view sees only the updates `gate` lets through; the view's own first update still runs as it is made. */
export function gatedSpec<State>(spec: PluginSpec<State>, gate: OverlayGate): PluginSpec<State> {
  const makeView = spec.view;
  if (!makeView) return spec;
  return {
    ...spec,
    view(view) {
      const inner: PluginView = makeView(view);
      let last = view.state;
      return {
        update(view, previous) {
          if (!gate(view, last)) return;
          last = view.state;
          inner.update?.(view, previous);
        },
        destroy: () => inner.destroy?.(),
      };
    },
  };
}

/** The library's floating controls by the name of the setting that holds their plugin, each with its gate. */
const OVERLAYS: [slice: string, gate: (ctx: Ctx) => OverlayGate][] = [
  ['CREPE_TOOLBAR_TOOLTIP_SPEC', () => whileSelected],
  // Opens on a selected inline formula.
  ['INLINE_LATEX_TOOLTIP_SPEC', () => whileSelected],
  ['CREPE_MENU_SLASH_SPEC', () => slashMenuGate('milkdown-slash-menu')],
  // Follows the selection only while a link is being edited.
  ['LINK_EDIT_TOOLTIP_SPEC', (ctx) => () => ctx.get(linkTooltipState.key).mode === 'edit'],
];

/**
 * Puts the gates on the floating controls of an editor. Set as the editor's
 * own configuration, after its features have set up their controls.
 */
export function quietOverlays(ctx: Ctx): void {
  for (const [slice, gate] of OVERLAYS) {
    ctx.update<PluginSpec<unknown>, string>(slice, (spec) => gatedSpec(spec, gate(ctx)));
  }
}
