// The editor library updates its floating controls on every change, each
// typed key included, even while they are hidden: the selection toolbar draws
// all its buttons again, the slash menu filters its whole list once typing
// pauses for a moment, the link editor resets itself and asks for a frame, and
// so does the block handle.
// Here each is updated only while it shows or could show after the change;
// any other update would only find that it stays hidden. Each is also made
// only once the editor has shown, at an idle moment, rather than with it (the
// block handle's view mounts its component, a long moment on a slow machine).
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

/** The longest a control waits for an idle moment to be made. */
const MAKE_WAIT_MS = 1000;

/** Runs `task` at an idle moment (or after MAKE_WAIT_MS); answers what cancels it. */
function atIdle(task: () => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(task, { timeout: MAKE_WAIT_MS });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
}

/**
 * Runs `task` at the first idle moment once `element` is in the page (an
 * editor is built away from it); answers what cancels that.
 */
function whenInPage(element: Element, task: () => void): () => void {
  let cancel = () => undefined as void;
  const waitInPage = () => {
    if (element.isConnected) cancel = atIdle(task);
    // Where sizes cannot be watched, an idle moment looks again.
    else if (typeof ResizeObserver === 'undefined') cancel = atIdle(waitInPage);
    else {
      // The element gets its size when it goes into the page.
      const sizes = new ResizeObserver(() => {
        if (!element.isConnected) return;
        sizes.disconnect();
        cancel = atIdle(task);
      });
      sizes.observe(element);
      cancel = () => sizes.disconnect();
    }
  };
  waitInPage();
  return () => cancel();
}

/**
 * A plugin spec whose view sees only the updates `gate` lets through. The
 * view is made at the first idle moment once the editor is in the page (the
 * controls mount their components, most of what making the editor costs
 * besides its document), or at once for an update the gate lets through
 * before that, which it then sees. `onView` is given what makes the view at
 * once, for a control that is also called from outside its updates.
 */
export function gatedSpec<State>(spec: PluginSpec<State>, gate: OverlayGate, onView?: (make: () => void) => void): PluginSpec<State> {
  const makeView = spec.view;
  if (!makeView) return spec;
  return {
    ...spec,
    view(view) {
      let inner: PluginView | null = null;
      let last = view.state;
      const made = () => {
        if (!inner) {
          last = view.state;
          inner = makeView(view);
        }
        return inner;
      };
      const cancel = whenInPage(view.dom, () => {
        if (!view.isDestroyed) made();
      });
      onView?.(() => {
        if (!view.isDestroyed) made();
      });
      return {
        update(view, previous) {
          if (!gate(view, last)) return;
          const control = made();
          last = view.state;
          control.update?.(view, previous);
        },
        destroy() {
          cancel();
          inner?.destroy?.();
        },
      };
    },
  };
}

/** Where the library keeps how its block handle's "+" opens the slash menu; the menu's view puts it there when made. */
const MENU_API = 'menuAPICtx';

interface MenuApi {
  show(pos: number): void;
  hide(): void;
}

/**
 * Until the slash menu is made, the "+" of the block handle finds a stand-in
 * that makes it at once and then opens it: a "+" pressed before the first
 * idle moment opens the menu as any later one does.
 */
export function menuMadeOnShow(ctx: Ctx): (make: () => void) => void {
  return (make) => {
    if (!ctx.isInjected(MENU_API)) return;
    const standIn: MenuApi = {
      show(pos) {
        make();
        const api = ctx.get<MenuApi, string>(MENU_API);
        if (api !== standIn) api.show(pos);
      },
      hide: () => undefined,
    };
    ctx.set(MENU_API, standIn);
  };
}

/** The library's floating controls by the name of the setting that holds their plugin, each with its gate. */
const OVERLAYS: [slice: string, gate: (ctx: Ctx) => OverlayGate, onView?: (ctx: Ctx) => (make: () => void) => void][] = [
  ['CREPE_TOOLBAR_TOOLTIP_SPEC', () => whileSelected],
  // Opens on a selected inline formula.
  ['INLINE_LATEX_TOOLTIP_SPEC', () => whileSelected],
  ['CREPE_MENU_SLASH_SPEC', () => slashMenuGate('milkdown-slash-menu'), menuMadeOnShow],
  // Follows the selection only while a link is being edited.
  ['LINK_EDIT_TOOLTIP_SPEC', (ctx) => () => ctx.get(linkTooltipState.key).mode === 'edit'],
  // Shown on a pointer over a link, never by a change.
  ['LINK_PREVIEW_TOOLTIP_SPEC', () => () => false],
  // The block handle follows the pointer; its view only sets the handle up
  // on the first update it sees (the one made with the view).
  ['blockSpec', () => () => false],
];

/**
 * Puts the gates on the floating controls of an editor. Set as the editor's
 * own configuration, after its features have set up their controls.
 */
export function quietOverlays(ctx: Ctx): void {
  for (const [slice, gate, onView] of OVERLAYS) {
    ctx.update<PluginSpec<unknown>, string>(slice, (spec) => gatedSpec(spec, gate(ctx), onView?.(ctx)));
  }
}
