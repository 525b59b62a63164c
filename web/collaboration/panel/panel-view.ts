// The collaboration dialog's elements. Every text is bound to a catalog key,
// so the whole dialog follows a language change without being rebuilt.
import { OVERLAY_LEVELS } from '../../core';
import { el, type ElementChild } from '../../core/element';
import { bindAttribute, bindText, type BindingValues } from '../../i18n';

type Child = ElementChild;

export function say<K extends keyof HTMLElementTagNameMap>(tag: K, key: string, values?: BindingValues, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = el(tag, attributes);
  bindText(node, key, values);
  return node;
}

function actionButton(key: string, attributes: Record<string, string> = {}): HTMLButtonElement {
  return say('button', key, undefined, { type: 'button', ...attributes });
}

function field<T extends HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>(id: string, key: string, control: T): { wrap: HTMLElement; control: T } {
  control.id = `collab-${id}`;
  control.name = id;
  const wrap = el('div', { class: 'collab-field' }, say('label', key, undefined, { for: control.id }), control);
  return { wrap, control };
}

const input = (attributes: Record<string, string>) => el('input', { type: 'text', autocomplete: 'off', spellcheck: 'false', ...attributes });
const area = (attributes: Record<string, string> = {}) => el('textarea', { spellcheck: 'false', rows: '3', ...attributes });
const card = (titleKey: string, ...children: Child[]) => el('section', { class: 'collab-card' }, say('h3', titleKey), ...children);

export type CollaborationView = ReturnType<typeof buildCollaborationView>;

export function buildCollaborationView() {
  const overlay = el('div', { class: 'panel-overlay collab-overlay' });
  overlay.style.zIndex = String(OVERLAY_LEVELS.panel);
  const dialog = el('section', { class: 'panel-dialog collab-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'collab-title' });
  const close = el('button', { type: 'button', class: 'collab-close' });
  close.textContent = '×';
  bindAttribute(close, 'aria-label', 'collaboration.closeCollaboration');
  bindAttribute(close, 'title', 'collaboration.closeCollaboration');
  const liveDot = el('span', { class: 'collab-live', 'aria-hidden': 'true' });
  const connection = el('span', { class: 'collab-connection', 'aria-live': 'polite' });
  // Why the editor takes no typing, while the role cannot edit.
  const access = el('p', { class: 'collab-access', role: 'note', hidden: '' });
  const header = el(
    'header',
    { class: 'collab-header' },
    el('div', {}, say('p', 'collaboration.optionalLocalFirst', undefined, { class: 'collab-eyebrow' }), say('h2', 'collaboration.workTogether', undefined, { id: 'collab-title' })),
    el('div', {}, el('p', { class: 'collab-state' }, liveDot, connection), access),
    close,
  );

  const name = field('name', 'collaboration.yourName', input({ maxlength: '64' }));
  const start = actionButton('collaboration.startCollaboration', { class: 'collab-primary' });
  const stop = actionButton('collaboration.stopAndClearSession');
  const startCard = card(
    'collaboration.startOnThisDocument',
    say('p', 'collaboration.youStartAsOwnerPeopleYouInviteReceive', undefined, { class: 'collab-hint' }),
    name.wrap,
    el('div', { class: 'collab-actions' }, start, stop),
    say('p', 'collaboration.closingThisWindowKeepsTheSessionAndOffline', undefined, { class: 'collab-hint' }),
  );

  const joinPackage = field('join-package', 'collaboration.invitePackage', area({ rows: '2' }));
  const joinInvite = actionButton('collaboration.joinInvite');
  const joinCard = card(
    'collaboration.haveAnInvite',
    say('p', 'collaboration.pasteThePackageFromTheDocumentOwnerYour', undefined, { class: 'collab-hint' }),
    joinPackage.wrap,
    el('div', { class: 'collab-actions' }, joinInvite),
  );

  const theirName = field('their-name', 'collaboration.theirName', input({ maxlength: '100' }));
  bindAttribute(theirName.control, 'placeholder', 'collaboration.guest');
  const theirAccess = field('their-access', 'collaboration.theirAccess', el('select'));
  for (const [value, key] of [
    ['editor', 'collaboration.canEdit'],
    ['commenter', 'collaboration.canComment'],
    ['viewer', 'collaboration.canView'],
  ] as const) {
    theirAccess.control.append(say('option', key, undefined, { value }));
  }
  const createInvite = actionButton('collaboration.createInvite', { class: 'collab-primary' });
  const joinPasted = actionButton('collaboration.joinPastedInvite');
  const finish = actionButton('collaboration.finishWithPastedAnswer');
  const paste = field('paste', 'collaboration.pasteAPackageFromTheOtherPerson', area());
  const output = field('output', 'collaboration.sendThisPackagePrivately', area({ readonly: '' }));
  const directCard = card(
    'collaboration.directInvite',
    say('p', 'collaboration.noBrindlemarRelayChooseAccessCreateOnePackage', undefined, { class: 'collab-hint' }),
    el('div', { class: 'collab-row' }, theirName.wrap, theirAccess.wrap),
    el('div', { class: 'collab-actions' }, createInvite, joinPasted, finish),
    paste.wrap,
    output.wrap,
  );

  const room = field('room', 'collaboration.roomName', input({ maxlength: '120' }));
  const joinRoom = actionButton('collaboration.joinLocalRoom');
  const roomCard = card('collaboration.sameDevice', say('p', 'collaboration.forYourOwnTabsOrWindowsOnThis', undefined, { class: 'collab-hint' }), room.wrap, el('div', { class: 'collab-actions' }, joinRoom));

  const server = field('server', 'collaboration.secureServerAddress', input({ type: 'url', placeholder: 'wss://' }));
  const token = field('token', 'collaboration.accessTokenIssuedByThatServer', input({ type: 'password', autocomplete: 'off' }));
  const connect = actionButton('collaboration.connectAndAuthenticate');
  const serverCard = card(
    'collaboration.compatibleCustomServer',
    say('p', 'collaboration.advancedBrindlemarDoesNotProvideADocumentRelay', undefined, { class: 'collab-hint' }),
    server.wrap,
    token.wrap,
    el('div', { class: 'collab-actions' }, connect),
    el('p', { class: 'collab-hint' }, say('strong', 'collaboration.serverRequirements'), document.createTextNode(' '), say('span', 'collaboration.tlsOutsideLocalhostBrindlemarAuthenticatedServerV1Envelopes')),
  );

  const stopConnection = actionButton('collaboration.stopConnection');
  const sendQueued = actionButton('collaboration.sendQueuedChanges');
  const shareDocument = actionButton('collaboration.shareCurrentDocument');
  const connectionControls = el('div', { class: 'collab-connection-controls' }, directCard, roomCard, serverCard, el('div', { class: 'collab-actions' }, stopConnection, sendQueued, shareDocument));

  const displayName = field('display-name', 'collaboration.displayName', input({ maxlength: '100' }));
  const sharePresence = actionButton('collaboration.sharePresence');
  const presence = el('ul', { class: 'collab-list collab-presence' });
  const conflicts = el('section', { class: 'collab-card collab-conflicts', role: 'note' });
  conflicts.hidden = true;
  const comment = field('comment', 'collaboration.comment', area({ maxlength: '20000' }));
  const addComment = actionButton('collaboration.addComment');
  const comments = el('ul', { class: 'collab-list collab-comments' });
  const replacement = field('replacement', 'collaboration.replacementMarkdown', area());
  const reason = field('reason', 'collaboration.reasonOptional', area({ rows: '2', maxlength: '20000' }));
  const addSuggestion = actionButton('collaboration.addSuggestion');
  const suggestions = el('ul', { class: 'collab-list collab-suggestions' });
  const side = el(
    'div',
    { class: 'collab-side' },
    card('collaboration.peopleAndAccess', displayName.wrap, el('div', { class: 'collab-actions' }, sharePresence), presence),
    conflicts,
    card('collaboration.commentsOnTheCurrentSelection', comment.wrap, el('div', { class: 'collab-actions' }, addComment), comments),
    card('collaboration.suggestedChangeForTheCurrentSelection', replacement.wrap, reason.wrap, el('div', { class: 'collab-actions' }, addSuggestion), suggestions),
  );

  // Shown instead of the invite sections where the web engine has no WebRTC (the desktop program's).
  const noDirect = say('p', 'collaboration.directInvitesNeedWebRTC', undefined, { class: 'collab-hint', hidden: '' });
  const main = el('div', { class: 'collab-main' }, startCard, joinCard, noDirect, connectionControls);
  const status = el('p', { class: 'collab-status', role: 'status', 'aria-live': 'polite' });
  const closeKeep = actionButton('collaboration.closePanelKeepSession');
  // The queue's count stays beside the status line, in view however far the body scrolls.
  const queue = el('span', { class: 'collab-queue', 'aria-live': 'polite' });
  const footer = el('footer', { class: 'collab-footer' }, status, queue, closeKeep);
  dialog.append(header, el('div', { class: 'collab-body' }, main, side), footer);
  overlay.append(dialog);

  return {
    overlay,
    dialog,
    close,
    closeKeep,
    liveDot,
    connection,
    access,
    status,
    startCard,
    joinCard,
    directCard,
    roomCard,
    noDirect,
    connectionControls,
    side,
    queue,
    conflicts,
    presence,
    comments,
    suggestions,
    fields: {
      name: name.control,
      joinPackage: joinPackage.control,
      theirName: theirName.control,
      theirAccess: theirAccess.control,
      paste: paste.control,
      output: output.control,
      room: room.control,
      server: server.control,
      token: token.control,
      displayName: displayName.control,
      comment: comment.control,
      replacement: replacement.control,
      reason: reason.control,
    },
    buttons: { start, stop, joinInvite, createInvite, joinPasted, finish, joinRoom, connect, stopConnection, sendQueued, shareDocument, sharePresence, addComment, addSuggestion },
  };
}
