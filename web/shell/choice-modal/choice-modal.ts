// The interface's one alert dialog: a message, a detail line and up to three
// buttons. Opening a new one answers the open one with "cancel".
import { claimOverlay, overlayShown } from '../../core/overlay-layers';
import { cycleFocus, rememberFocus } from '../../core/panel-overlay';
import { lookupMessage, onLanguageChange } from '../../i18n';
import './choice-modal.css';

export type Choice = 'save' | 'discard' | 'cancel';

/**
 * Texts of one question, plain text. Pass getters that look the message up,
 * so that a language change while the modal is open shows the new language.
 */
export interface ChoiceModalOptions {
  readonly message?: string;
  readonly detail?: string;
  /** Text of the save button; default "common.save". */
  readonly primary?: string;
  /** Text of the discard button; null hides it; default "common.dontSave". */
  readonly secondary?: string | null;
  /** Text of the cancel button; default "common.cancel". */
  readonly cancel?: string;
  /**
   * The button focused when the question opens; the primary one by default.
   * A question that appears unprompted opens on "cancel", so a key typed
   * just then cannot answer it.
   */
  readonly initialFocus?: 'save' | 'cancel';
}

interface Dialog {
  overlay: HTMLElement;
  message: HTMLElement;
  detail: HTMLElement;
  discard: HTMLButtonElement;
  cancel: HTMLButtonElement;
  save: HTMLButtonElement;
}

let dialog: Dialog | undefined;
let finishOpen: ((choice: Choice) => void) | undefined;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string>): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function buildDialog(): Dialog {
  const overlay = element('div', { id: 'modal-overlay' });
  overlay.hidden = true;
  const modal = element('div', { id: 'modal', role: 'alertdialog', 'aria-modal': 'true', 'aria-labelledby': 'modal-message', 'aria-describedby': 'modal-detail' });
  const message = element('p', { id: 'modal-message' });
  const detail = element('p', { id: 'modal-detail' });
  const buttons = element('div', { id: 'modal-buttons' });
  const button = (choice: Choice, className: string) => element('button', { type: 'button', 'data-choice': choice, class: className });
  const built = {
    overlay, message, detail,
    discard: button('discard', 'modal-btn'),
    cancel: button('cancel', 'modal-btn'),
    save: button('save', 'modal-btn primary'),
  };
  // Cancel and the primary button stay side by side: when the three do not
  // fit on one row, the secondary button takes a row of its own above them.
  const answers = element('span', { class: 'modal-answers' });
  answers.append(built.cancel, built.save);
  buttons.append(built.discard, answers);
  modal.append(message, detail, buttons);
  overlay.append(modal);
  document.body.append(overlay);
  return built;
}

/**
 * Asks one question and resolves with "save" (primary button), "discard"
 * (secondary) or "cancel" (cancel button, Escape, or a newer modal that
 * displaced this one). Never rejects.
 */
export function showChoiceModal(options: ChoiceModalOptions = {}): Promise<Choice> {
  dialog ??= buildDialog();
  const parts = dialog;
  finishOpen?.('cancel');
  // The question is the topmost overlay: a presentation under way ends first.
  claimOverlay({ kind: 'choiceModal' });
  const release = overlayShown({ kind: 'choiceModal', isShown: () => parts.overlay.isConnected && !parts.overlay.hidden });
  const returnFocus = rememberFocus();

  const render = () => {
    parts.message.textContent = options.message ?? '';
    parts.detail.textContent = options.detail ?? '';
    const secondary = options.secondary;
    parts.discard.hidden = secondary === null;
    parts.discard.textContent = secondary ?? lookupMessage('common.dontSave');
    parts.cancel.textContent = options.cancel ?? lookupMessage('common.cancel');
    parts.save.textContent = options.primary ?? lookupMessage('common.save');
  };
  render();
  const unsubscribe = onLanguageChange(render);

  return new Promise<Choice>((resolve) => {
    const visibleButtons = () => [parts.discard, parts.cancel, parts.save].filter((button) => !button.hidden);

    const onClick = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target.closest('[data-choice]') : null;
      if (target) finish(target.getAttribute('data-choice') as Choice);
    };

    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        finish('cancel');
      } else if (event.key === 'Tab') {
        cycleFocus(event, visibleButtons());
      } else if (event.key === 'Enter' || event.key === ' ') {
        const focused = visibleButtons().find((button) => button === document.activeElement);
        if (focused) {
          event.preventDefault();
          focused.click();
        }
      }
    };

    const finish = (choice: Choice) => {
      finishOpen = undefined;
      release();
      unsubscribe();
      parts.overlay.hidden = true;
      parts.overlay.removeEventListener('click', onClick);
      document.removeEventListener('keydown', onKey, true);
      returnFocus();
      resolve(choice);
    };

    finishOpen = finish;
    parts.overlay.hidden = false;
    parts.overlay.addEventListener('click', onClick);
    document.addEventListener('keydown', onKey, true);
    (options.initialFocus === 'cancel' ? parts.cancel : parts.save).focus();
  });
}
