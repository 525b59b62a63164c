// The source view's Markdown language, with the languages its Markdown embeds
// (HTML, and through it CSS and JavaScript). Each builds its parser when its
// module runs, which took longer than making the visual editor active: they
// load apart from the editor, after it, and the source view colours its text
// once they are in.
import type { Extension } from '@codemirror/state';
import { afterNextFrame } from '../../core/idle-moment';

/**
 * The embedded languages, loaded ahead of the Markdown language in this order,
 * each after the ones it needs, each in a task of its own: run together with
 * the Markdown language, they kept the page from answering for a long moment.
 */
const EMBEDDED_LANGUAGES = [() => import('@codemirror/lang-css'), () => import('@codemirror/lang-javascript'), () => import('@codemirror/lang-html')];

/** How long the next language waits where frames do not come (a hidden page). */
const LANGUAGE_WAIT_MS = 16;

let loaded: Extension | null = null;
let loading: Promise<Extension> | null = null;
/** Wakes the loading from its wait for the next frame; set while it waits. */
let wake: (() => void) | null = null;
let hurried = false;

/** The Markdown language of the source view, or null while it has not loaded. */
export function sourceLanguage(): Extension | null {
  return loaded;
}

/**
 * Loads the source view's Markdown language: one module at a time, each after
 * the page's next frame, or, once `now` is asked (someone waits for it), all
 * that remain at once. The same promise for every call.
 */
export function loadSourceLanguage(now = false): Promise<Extension> {
  if (now) {
    hurried = true;
    wake?.();
  }
  loading ??= (async () => {
    for (const load of EMBEDDED_LANGUAGES) {
      if (hurried) break;
      await new Promise<void>((next) => {
        wake = next;
        afterNextFrame(next, LANGUAGE_WAIT_MS);
      });
      wake = null;
      if (!hurried) await load();
    }
    const { markdown } = await import('@codemirror/lang-markdown');
    loaded = markdown();
    return loaded;
  })().catch((error: unknown) => {
    // A module that did not come (the page went offline) is asked for again next time.
    loading = null;
    throw error;
  });
  return loading;
}
