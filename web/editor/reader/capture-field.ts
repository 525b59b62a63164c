// The off-screen field that dead keys and input methods compose into while
// no view can take them (the reader shows, or a press is on its way): the
// engine composes only in a field that takes text.
import { bindAttribute } from '../../i18n';

/** A new composition field, appended to the page and hidden from sight. */
export function createCaptureField(): HTMLTextAreaElement {
  const field = document.createElement('textarea');
  field.className = 'brin-composed-input-capture';
  field.setAttribute('autocomplete', 'off');
  field.setAttribute('autocapitalize', 'off');
  field.spellcheck = false;
  bindAttribute(field, 'aria-label', 'compose.inputCapture');
  document.body.append(field);
  return field;
}
