// A step of the visual editor's history that carries the whole source text:
// a replacement made in the source (find and replace) goes into the undo
// history with it, so undoing the replacement gives back the text as it was,
// byte for byte, front matter included, and redoing gives the replaced text.
// The step leaves the visual document alone; the steps beside it change that.
import type { Node as ProseNode } from '@milkdown/kit/prose/model';
import { Step, StepMap, StepResult } from '@milkdown/kit/prose/transform';

export class SourceStep extends Step {
  /**
   * `text` is the whole source once the transaction holding this step is
   * applied, when the visual document is then `shows`; `previous` is the
   * source before it, when the document was `showed`.
   */
  constructor(
    readonly text: string,
    readonly shows: ProseNode,
    readonly previous: string,
    readonly showed: ProseNode,
  ) {
    super();
  }

  apply(doc: ProseNode): StepResult {
    return StepResult.ok(doc);
  }

  invert(): Step {
    return new SourceStep(this.previous, this.showed, this.text, this.shows);
  }

  map(): Step {
    return this;
  }

  getMap(): StepMap {
    return StepMap.empty;
  }

  // The history keeps steps as they are; this one is never sent anywhere.
  toJSON() {
    return { stepType: 'brinSource', text: this.text, previous: this.previous };
  }
}

/** The source a transaction's last source step sets, when the document is the one it was made for; else null. */
export function sourceSetBy(steps: readonly Step[], doc: ProseNode): string | null {
  const last = steps.findLast((step): step is SourceStep => step instanceof SourceStep);
  return last && doc.eq(last.shows) ? last.text : null;
}
