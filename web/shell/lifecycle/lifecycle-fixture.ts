// A fake host, editor, review and chrome around a real document lifecycle.
import { createHash } from 'node:crypto';
import { vi } from 'vitest';
import type { Choice } from '../choice-modal/choice-modal';
import { DEFAULT_SETTINGS, type AppSettings } from '../settings/settings-store';
import { createDocumentLifecycle } from './lifecycle';
import type { FolderDialogOptions, LifecycleHooks, LifecycleHost, LifecycleSidebar, ReviewOptions } from './ports';

interface FakeFile {
  content: string;
  modified: number;
}

/** Runs queued promise reactions, so that chained awaits settle. */
export const settle = async (rounds = 20) => {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
};

export function lifecycleFixture(
  options: { autosave?: boolean; browser?: boolean; settings?: Partial<AppSettings>; hooks?: LifecycleHooks; welcome?: () => string } = {},
) {
  const files = new Map<string, FakeFile>();
  const flashes: string[] = [];
  const reviews: { baseline: string; current: string; options: ReviewOptions }[] = [];
  let reviewAnswer = 'cancel';
  let typeWhileReviewing: string | null = null;
  let discardAnswer: Choice = 'discard';
  let clock = 1000;
  /** The sidebar the lifecycle sees; a test may give it a shown folder and loads. */
  const sidebar: LifecycleSidebar = { selectedRelativePath: (root, path) => (path.startsWith(`${root}/`) ? path.slice(root.length + 1) : null) };

  const editor = {
    text: '',
    load: vi.fn(async (markdown: string): Promise<void> => {
      editor.text = markdown;
    }),
    getMarkdown: () => editor.text,
    revealSourceRange: vi.fn(async (_start: number, _end?: number) => undefined),
    revealLocation: vi.fn(async (_start: number, _end?: number) => undefined),
    isSourceMode: false,
    /** Whether typed text is on its way into the document (held while the editor loads). */
    holdsEdits: false,
    readOnlyReason: null as string | null,
  };

  const version = (file: FakeFile) => ({ modified: file.modified, size: new TextEncoder().encode(file.content).length });
  const host = {
    isNative: !options.browser,
    readFile: vi.fn(async (path: string) => {
      const file = files.get(path);
      return file ? { ok: true as const, content: file.content } : { ok: false as const, error: 'No such file or directory (os error 2)' };
    }),
    writeFile: vi.fn(async (path: string, text: string) => {
      files.set(path, { content: text, modified: (clock += 1000) });
      return { ok: true as const };
    }),
    fileVersion: vi.fn(async (path: string) => {
      const file = files.get(path);
      return file ? { ok: true as const, ...version(file) } : { ok: false as const, error: 'missing' };
    }),
    documentContentHash: vi.fn(async (path: string) => createHash('sha256').update(files.get(path)!.content).digest('hex')),
    setDocPath: vi.fn(async () => undefined),
    setDirty: vi.fn(async () => undefined),
    confirmDiscard: vi.fn(async () => discardAnswer),
    getSettings: vi.fn(async (): Promise<AppSettings> => ({ ...DEFAULT_SETTINGS, ...options.settings })),
    setSettings: vi.fn(async (partial) => ({ ...DEFAULT_SETTINGS, ...partial })),
    saveAsDialog: vi.fn(async (_name: string): Promise<string | null> => null),
    openFolderDialog: vi.fn(async (_options?: FolderDialogOptions): Promise<string | null> => null),
    renameDocumentFile: vi.fn(async (path: string, name: string): Promise<unknown> => {
      const destination = path.replace(/[^/]*$/, name);
      files.set(destination, files.get(path)!);
      files.delete(path);
      return { applied: true, destinationPath: destination };
    }),
    trashWorkspaceFile: vi.fn(async (root: string, relative: string): Promise<unknown> => {
      files.delete(`${root}/${relative}`);
      return { applied: true };
    }),
  } satisfies LifecycleHost;
  const choice = { answer: 'save' as Choice, typeWhileAsking: null as string | null, asked: 0, question: null as { message: string; detail?: string; primary: string } | null };

  const chrome = {
    flash: (text: string) => void flashes.push(text),
    showTitle: vi.fn(),
    showDirty: vi.fn(),
    showDocumentStart: vi.fn(),
    updateStatistics: vi.fn(),
    setBadges: vi.fn(),
    showReopenButton: vi.fn(),
    /** The notice above the document, as the user reads it, or null. */
    notice: null as string | null,
    showNotice: (key: string, values?: Record<string, unknown>) => void (chrome.notice = values ? `${key} ${JSON.stringify(values)}` : key),
    clearNotice: () => void (chrome.notice = null),
  };

  const lifecycle = createDocumentLifecycle({
    host,
    view: () => editor,
    chrome,
    showReview: vi.fn(async (baseline: string, current: string, reviewOptions: ReviewOptions) => {
      reviews.push({ baseline, current, options: reviewOptions });
      if (typeWhileReviewing !== null) {
        editor.text = typeWhileReviewing;
        lifecycle.acceptEditorMarkdown(typeWhileReviewing);
        typeWhileReviewing = null;
      }
      return reviewAnswer;
    }),
    showChoice: vi.fn(async ({ message, detail, primary }: { message: string; detail?: string; primary: string }) => {
      choice.asked += 1;
      choice.question = { message, detail, primary };
      if (choice.typeWhileAsking !== null) {
        editor.text = choice.typeWhileAsking;
        lifecycle.acceptEditorMarkdown(choice.typeWhileAsking);
      }
      return choice.answer;
    }),
    sidebar,
    message: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    welcomeDocument: options.welcome ?? (() => '# Welcome'),
    initialSettings: { ...DEFAULT_SETTINGS, autosave: !!options.autosave, ...options.settings },
    hooks: options.hooks,
  });

  return {
    lifecycle,
    sidebar,
    host,
    chrome,
    editor,
    files,
    flashes,
    reviews,
    /** Writes a file as another program would: new content and a later modification time. */
    writeOutside(path: string, content: string, modified = (clock += 1000)) {
      files.set(path, { content, modified });
    },
    /** The review's answer, and text the user types (once) while it is open. */
    answerReview(answer: string, typing: string | null = null) {
      reviewAnswer = answer;
      typeWhileReviewing = typing;
    },
    /** The removal question's answer, text the user types while it is open, how often it was asked and its last texts. */
    choice,
    answerDiscard: (answer: Choice) => (discardAnswer = answer),
    /** The user types: the editor's text changes and the shell is told. */
    type(text: string) {
      editor.text = text;
      lifecycle.acceptEditorMarkdown(text);
    },
  };
}
