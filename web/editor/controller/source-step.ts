// A step of the visual editor's history that carries the whole source text:
// a replacement made in the source (find and replace) goes into the undo
// history with it, so undoing the replacement gives back the text as it was,
// byte for byte, front matter included, and redoing gives the replaced text.
// The step leaves the visual document alone; the steps beside it change that.
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import type { Transaction } from '@milkdown/kit/prose/state';
import { Step, StepMap, StepResult } from '@milkdown/kit/prose/transform';

/** The visual documents before and after a replacement, shared by its step and the step's inverse. */
interface Shown {
  before: ProseNode;
  after: ProseNode;
}

export class SourceStep extends Step {
  private constructor(
    /** The whole source once the step is applied. */
    readonly text: string,
    private readonly previous: string,
    private readonly shown: Shown,
    private readonly forward: boolean,
  ) {
    super();
  }

  /** The step of a replacement from `previous` shown as `before` to `text` shown as `after`. */
  static replacing(previous: string, before: ProseNode, text: string, after: ProseNode): SourceStep {
    return new SourceStep(text, previous, { before, after }, true);
  }

  /** The visual document that shows `text`: a history step applies together with the others of its transaction, so it is known afterwards. */
  get shows(): ProseNode {
    return this.forward ? this.shown.after : this.shown.before;
  }

  /**
   * Records the document the replacement ended in, once the editor's plugins
   * have added their own changes to it: undo and redo replay those too.
   */
  settle(doc: ProseNode): void {
    if (this.forward) this.shown.after = doc;
  }

  apply(doc: ProseNode): StepResult {
    return StepResult.ok(doc);
  }

  invert(): Step {
    return new SourceStep(this.previous, this.text, this.shown, !this.forward);
  }

  map(): Step {
    return this;
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  // The history keeps steps as they are; this one is never sent anywhere.
  toJSON() {
    return { stepType: 'brinSource', text: this.text };
  }
}

/** The last source step of `transactions`, if any. */
export function lastSourceStep(transactions: readonly Transaction[]): SourceStep | null {
  for (let index = transactions.length - 1; index >= 0; index -= 1) {
    const step = transactions[index]!.steps.findLast((candidate): candidate is SourceStep => candidate instanceof SourceStep);
    if (step) return step;
  }
  return null;
}
