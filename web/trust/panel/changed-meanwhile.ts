// What a tab shows when the open document changed while it was read or
// compared: the result would describe text that is gone, so it is dropped and
// the same step is offered again.
import { button, el, say } from './dom';
import type { PanelContext } from './context';

export function showChangedMeanwhile(ctx: PanelContext, runAgain: () => unknown, back?: () => unknown): void {
  ctx.show(
    say('p', 'trust.changedMeanwhile', undefined, { class: 'st-empty' }),
    el('div', { class: 'st-actions' }, button('trust.runAgain', runAgain, { class: 'st-primary' }), ...(back ? [button('trust.back', back)] : [])),
  );
  ctx.status('trust.changedMeanwhile', undefined, 'error');
}
