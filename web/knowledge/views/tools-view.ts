// The Tools view: safe file changes, a new note from a template, the daily
// note and the library's folders. Every change is previewed as a dry run;
// "Apply this change" repeats exactly the previewed call with apply on.
import { currentInterfaceLocale, lookupMessage } from '../../i18n';
import { button, el, labelled, select, setOptions, setStatus } from '../dom';
import { failureText } from '../failures';
import { afterMutation, previewBlock, relativeToRoot, type FileOperationResult } from '../library-tools';
import { noteChoices } from '../note-row';
import type { ApiMember, MutationOperation, PanelContext } from '../panel-context';
import { formatLocalDay, parseLocalDay } from './local-day';

type ChangeKind = 'rename' | 'move' | 'duplicate' | 'archive';
const CHANGE_KINDS: Array<[ChangeKind, string]> = [
  ['rename', 'knowledge.rename'],
  ['move', 'knowledge.move'],
  ['duplicate', 'knowledge.duplicate'],
  ['archive', 'knowledge.trash'],
];

/** Today's local date as YYYY-MM-DD. */
export function localDate(now = new Date()): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function card(titleKey: string, detailKey: string | null, body: HTMLElement[]): HTMLElement {
  const heading = [el('h3', { key: titleKey })];
  if (detailKey) heading.push(el('p', { className: 'sk-detail', key: detailKey }));
  return el('section', { className: 'sk-card-tool' }, [...heading, ...body]);
}

const rootChoice = (context: PanelContext, labelKey: string) =>
  select(labelKey, context.roots.map((root): [string, string] => [root, root]), context.selected?.root);

/** A card's primary button, disabled while the card has nothing to act on (no folder in the library, no note). */
function submitButton(key: string, usable: boolean): HTMLButtonElement {
  const button = el('button', { className: 'sk-primary', key, attrs: { type: 'submit' } });
  button.disabled = !usable;
  return button;
}

/** Shows `nodes` in a card's preview slot and brings them into view: the slot lies below the card's button, often below the panel's fold. */
function showInSlot(slot: HTMLElement, ...nodes: Node[]): void {
  slot.replaceChildren(...nodes);
  slot.scrollIntoView?.({ block: 'nearest' });
}

/**
 * One previewed change: `run(apply)` calls the host; the preview shows what
 * `run(false)` answered and its button hands `run(true)` to the mutation gate.
 */
async function previewChange(
  context: PanelContext,
  slot: HTMLElement,
  change: {
    operation: MutationOperation;
    input: Record<string, unknown>;
    rewriteLinks?: boolean;
    /** The note's new path inside the folder, for a rename or move. */
    destination?: string;
    run: (apply: boolean) => Promise<unknown>;
    onApplied: (result: FileOperationResult) => unknown;
  },
): Promise<void> {
  const token = context.drawing;
  const since = context.generation;
  const errorLine = el('p', { className: 'sk-error' });
  slot.replaceChildren();
  try {
    const preview = (await change.run(false)) as FileOperationResult;
    if (!context.isCurrent(token)) return;
    const block = previewBlock(preview ?? {}, {
      rewriteLinks: change.rewriteLinks ?? true,
      destination: change.destination,
      apply: async () => {
        try {
          const result = (await context.requestMutation({ operation: change.operation, input: change.input, preview, apply: () => change.run(true) }, since)) as FileOperationResult | null;
          if (!result) return;
          await context.change((state) => afterMutation(state, change.operation, result));
          if (block.isConnected) block.replaceWith(el('p', { className: 'sk-applied', key: 'knowledge.applied' }));
          await change.onApplied(result);
        } catch (error) {
          errorLine.textContent = failureText(error);
          // Above a long plan the line would be out of sight of the button that was pressed.
          if (block.isConnected) {
            block.before(errorLine);
            errorLine.scrollIntoView?.({ block: 'nearest' });
          }
        }
      },
    });
    showInSlot(slot, block);
  } catch (error) {
    if (context.isCurrent(token)) showInSlot(slot, el('p', { className: 'sk-error', text: failureText(error) }));
  }
}

function safeChangeCard(context: PanelContext): HTMLElement {
  let documents = context.index?.documents ?? [];
  const folder = rootChoice(context, 'knowledge.workspaceRoot');
  const note = select('knowledge.changeDocument', noteChoices(documents), context.selected?.path);
  const kind = select('knowledge.fileChange', CHANGE_KINDS.map(([value, key]): [string, string] => [value, lookupMessage(key)]), 'rename');
  const destination = el('input', { className: 'sk-field', keyAttrs: { placeholder: 'knowledge.destinationPlaceholder', 'aria-label': 'knowledge.destinationLabel' } });
  const rewrite = el('input', { attrs: { type: 'checkbox' } });
  rewrite.checked = true;
  const follow = () => {
    rewrite.disabled = kind.value !== 'rename' && kind.value !== 'move';
    destination.disabled = kind.value === 'archive';
  };
  kind.addEventListener('change', follow);
  follow();
  const slot = el('div', { className: 'sk-preview-slot' });
  const preview = submitButton('knowledge.previewChange', documents.length > 0);
  const form = el('form', { className: 'sk-tool-form' }, [
    labelled('knowledge.folder', folder),
    labelled('knowledge.note', note),
    labelled('knowledge.change', kind),
    labelled('knowledge.destination', destination),
    el('label', { className: 'sk-check' }, [rewrite, el('span', { key: 'knowledge.rewriteNote' })]),
    preview,
  ]);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const document = documents.find((entry) => entry.path === note.value);
    const root = folder.value || document?.root;
    if (!document || !root) return;
    let sourceRelative: string;
    try {
      sourceRelative = relativeToRoot(document, root);
    } catch (error) {
      setStatus(context.statusLine(), failureText(error), true);
      return;
    }
    // The values of this preview, kept for its apply whatever the form shows by then.
    const operation = kind.value as ChangeKind;
    const target = destination.value;
    const rewriteLinks = rewrite.checked;
    const member: ApiMember = { rename: 'renameWorkspaceFile', move: 'moveWorkspaceFile', duplicate: 'duplicateWorkspaceFile', archive: 'trashWorkspaceFile' }[operation] as ApiMember;
    const run = (apply: boolean) => {
      if (operation === 'archive') return context.call(member, root, sourceRelative, apply);
      if (operation === 'duplicate') return context.call(member, root, sourceRelative, target, apply);
      return context.call(member, root, sourceRelative, target, apply, rewriteLinks, true);
    };
    void previewChange(context, slot, {
      operation,
      input: { root, sourceRelative, destination: target, rewriteLinks },
      rewriteLinks: operation === 'rename' || operation === 'move' ? rewriteLinks : true,
      destination: operation === 'rename' ? `${sourceRelative.slice(0, sourceRelative.lastIndexOf('/') + 1)}${target}` : operation === 'move' ? target : undefined,
      run,
      onApplied: async (result) => {
        // The choice of notes follows the change, so that it never offers a note that is gone.
        const fresh = await context.rescan({ announce: false }).catch(() => null);
        if (!fresh) return;
        documents = fresh.documents;
        setOptions(note, noteChoices(documents), result.destinationPath ?? note.value);
        preview.disabled = documents.length === 0;
      },
    });
  });
  return card('knowledge.safeChange', 'knowledge.safeChangeDetail', [form, slot]);
}

function newNoteCard(context: PanelContext): HTMLElement {
  const untitled = lookupMessage('document.untitled');
  const folder = rootChoice(context, 'knowledge.templateRoot');
  const path = el('input', { className: 'sk-field', keyAttrs: { 'aria-label': 'knowledge.newNotePath' } });
  path.value = `Notes/${untitled}.md`;
  const template = el('textarea', { className: 'sk-field', keyAttrs: { 'aria-label': 'knowledge.newNoteTemplate' }, attrs: { rows: '3' } });
  template.value = `# ${untitled}\n\n`;
  const slot = el('div', { className: 'sk-preview-slot' });
  const form = el('form', { className: 'sk-tool-form' }, [
    labelled('knowledge.folder', folder),
    labelled('knowledge.filePath', path),
    labelled('knowledge.template', template),
    submitButton('knowledge.previewNew', context.roots.length > 0),
  ]);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const root = folder.value;
    if (!root) return;
    const [relativePath, contents] = [path.value, template.value];
    void previewChange(context, slot, {
      operation: 'create',
      input: { root, relativePath },
      run: (apply) => context.call('createWorkspaceFile', root, relativePath, contents, apply),
      onApplied: async (result) => {
        if (!result.destinationPath) return;
        await context.rescan({ announce: false }).catch(() => undefined);
        context.openFile(result.destinationPath);
      },
    });
  });
  return card('knowledge.fromTemplate', null, [form, slot]);
}

function dailyNoteCard(context: PanelContext): HTMLElement {
  const token = context.drawing;
  const folder = rootChoice(context, 'knowledge.dailyRoot');
  // The day as the interface language writes it; a date field would follow the system's language.
  const locale = currentInterfaceLocale();
  const date = el('input', { className: 'sk-field sk-day', attrs: { inputmode: 'numeric' }, keyAttrs: { 'aria-label': 'knowledge.dailyDate' } });
  date.value = formatLocalDay(localDate(), locale);
  const pattern = el('input', { className: 'sk-field', keyAttrs: { 'aria-label': 'knowledge.dailyPath' } });
  pattern.value = context.state.daily.pathPattern;
  const template = el('textarea', { className: 'sk-field', keyAttrs: { 'aria-label': 'knowledge.dailyTemplate' }, attrs: { rows: '3' } });
  template.value = context.state.daily.template;
  const slot = el('div', { className: 'sk-preview-slot' });
  const form = el('form', { className: 'sk-tool-form' }, [
    labelled('knowledge.folder', folder),
    labelled('knowledge.date', date),
    labelled('knowledge.pathPattern', pattern),
    labelled('knowledge.template', template),
    submitButton('knowledge.openCreate', context.roots.length > 0),
  ]);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const root = folder.value;
    const [day, pathPattern, contents] = [parseLocalDay(date.value, locale), pattern.value, template.value];
    if (!root) return;
    slot.replaceChildren();
    if (!day) {
      const example = formatLocalDay(localDate(), locale);
      showInSlot(slot, el('p', { className: 'sk-error', text: lookupMessage('knowledge.dailyDateInvalid', { example }) }));
      return;
    }
    const stored = await context.change((state) => ({ ...state, daily: { pathPattern, template: contents } }), slot.appendChild(el('p', { className: 'sk-status' })));
    if (!stored || !context.isCurrent(token)) return;
    const since = context.generation;
    const run = (apply: boolean) => context.call('materializeDailyNote', root, day, pathPattern, contents, apply);
    try {
      const found = (await run(false)) as { path?: string; existed?: boolean };
      if (!context.isCurrent(token)) return;
      if (found?.existed) {
        showInSlot(
          slot,
          el('p', { key: 'knowledge.dailyExists' }),
          button({ className: 'sk-primary', key: 'knowledge.openExisting' }, () => found.path && context.openFile(found.path)),
        );
        return;
      }
      const preview = { operation: 'daily note', destinationPath: found?.path, applied: false };
      const block = previewBlock(preview, {
        apply: async () => {
          try {
            const result = (await context.requestMutation({ operation: 'daily', input: { root, date: day, pathPattern }, preview: found, apply: () => run(true) }, since)) as {
              path?: string;
            } | null;
            if (!result?.path) return;
            if (block.isConnected) block.replaceWith(el('p', { className: 'sk-applied', key: 'knowledge.applied' }));
            await context.rescan({ announce: false }).catch(() => undefined);
            context.openFile(result.path);
          } catch (error) {
            if (block.isConnected) block.before(el('p', { className: 'sk-error', text: failureText(error) }));
          }
        },
      });
      showInSlot(slot, block);
    } catch (error) {
      if (context.isCurrent(token)) showInSlot(slot, el('p', { className: 'sk-error', text: failureText(error) }));
    }
  });
  return card('knowledge.daily', null, [form, slot]);
}

function foldersCard(context: PanelContext): HTMLElement {
  const errorLine = el('p', { className: 'sk-error' });
  const changeRoots = async (roots: string[]) => {
    try {
      await context.changeRoots(roots);
    } catch (error) {
      errorLine.textContent = failureText(error);
    }
  };
  const rows = context.roots.map((root) =>
    el('li', { className: 'sk-folder' }, [el('span', { text: root }), button({ key: 'knowledge.remove' }, () => void changeRoots(context.roots.filter((entry) => entry !== root)))]),
  );
  const body: HTMLElement[] = [el('ul', { className: 'sk-folders' }, rows)];
  if (context.hasMember('chooseRoot')) {
    body.push(
      button({ key: 'knowledge.addFolder' }, async () => {
        try {
          const chosen = (await context.call('chooseRoot')) as string | null | undefined;
          if (!chosen) return;
          // The newest folder goes last; past eight the oldest leaves.
          await changeRoots(context.roots.includes(chosen) ? context.roots : [...context.roots, chosen]);
        } catch (error) {
          errorLine.textContent = failureText(error);
        }
      }),
    );
  }
  body.push(errorLine);
  return card('knowledge.libraryFolders', 'knowledge.ordinaryFolders', body);
}

export function drawToolsView(context: PanelContext): HTMLElement[] {
  const heading = el('header', { className: 'sk-tools-heading' }, [el('h3', { key: 'knowledge.libraryTools' }), el('p', { key: 'knowledge.ordinaryFiles' })]);
  const status = el('p', { className: 'sk-status', attrs: { role: 'status' } });
  return [heading, status, el('div', { className: 'sk-tools' }, [safeChangeCard(context), newNoteCard(context), dailyNoteCard(context), foldersCard(context)])];
}
