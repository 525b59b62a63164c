// The source editor's caret stays lit while keys come and blinks again once
// they pause. The editor restarts the blink at every change by switching the
// caret layer's animation, and a new animation on each key costs the browser a
// style pass of its own; holding the caret still while typing costs none.
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';

/** How long after the last change or caret move the caret blinks again. */
export const CARET_REST_MS = 500;
const STEADY = 'brin-caret-steady';

const steadyWhileTyping = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | undefined;
    private layer: HTMLElement | null = null;

    constructor(private readonly view: EditorView) {}

    update(update: ViewUpdate): void {
      if (!update.docChanged && !update.selectionSet) return;
      this.layer ??= this.view.scrollDOM.querySelector<HTMLElement>(':scope > .cm-cursorLayer');
      if (!this.layer) return;
      if (this.timer === undefined) this.layer.classList.add(STEADY);
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.rest(), CARET_REST_MS);
    }

    private rest(): void {
      this.timer = undefined;
      this.layer?.classList.remove(STEADY);
    }

    destroy(): void {
      clearTimeout(this.timer);
    }
  },
);

export const steadyCaret = [
  steadyWhileTyping,
  EditorView.theme({ [`.cm-cursorLayer.${STEADY}`]: { animation: 'none !important' } }),
];
