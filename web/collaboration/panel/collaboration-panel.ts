// The collaboration panel: one shared session of the open document, its one
// transport at a time (a same-device room, a compatible server or a direct
// peer), and the comments, suggestions and presence of the people in it.
// Closing the panel keeps the session and its queue; stopping clears them.
import { claimOverlay, isCovered, panelKeys, showPanelOverlay, type OverlayEntry } from '../../core';
import { lookupMessage, onLanguageChange, type MessageValues } from '../../i18n';
import { registerCollaborationCatalog } from '../collaboration-catalog';
import { createDirectAnswer, createDirectInvite, decodeCollaborationPackage, validateDirectAnswer, type DecodedPackage } from '../invites/packages';
import { isActorId, randomId } from '../model/identifiers';
import { CollaborationLimitError, type CollaborationLimit } from '../model/limit-error';
import type { CollaborationTransport } from '../model/outbox';
import { createRoleAccessController, isCollaborationRole, type AccessController } from '../model/roles';
import type { CollaborationState } from '../model/operations';
import type { CatchUpReason, CatchUpStage } from '../model/catch-up';
import type { ListedItem, MarkdownCollaborationSession, SessionEvent } from '../model/session';
import { roleLabelKey } from '../role-labels';
import { carried, createBroadcastChannelTransport, createIdentityBoundTransport } from '../transports/same-device';
import { createSignedRoomTransport } from '../transports/signed-room';
import { ManualWebRTCTransport } from '../transports/webrtc';
import { createAuthenticatedWebSocketTransport, isAccessToken, type ServerStatus, type SocketConstructor } from '../transports/websocket';
import { PanelError, LOOPBACK_WEBSOCKET_HOSTS, checkServerAddress, codePointChange, cutText, rebaseChange, safeActorId } from './panel-input';
import { errorStatus } from './error-status';
import { createItemRows, type ItemAction } from './item-rows';
import { buildCollaborationView, say } from './panel-view';
import '../../core/panel-dialog.css';
import './collaboration-panel.css';

export type StatusKind = 'ok' | 'error' | 'neutral';

export interface RemoteMarkdownInfo {
  actor: string;
  history: unknown[];
  conflicts: unknown[];
  role?: string;
  initialInvite?: boolean;
}

export interface CollaborationPanelOptions {
  getMarkdown: () => string;
  onRemoteMarkdown: (markdown: string, info: RemoteMarkdownInfo) => unknown;
  getDocumentId?: () => string;
  /** The open document's identity, compared with `!==`; a session is bound to the one it started on. */
  getDocumentIdentity?: () => unknown;
  /** The selection in code points. */
  getSelection?: () => { start: number; end: number } | null;
  subscribeMarkdown?: (listener: (markdown: string) => void) => () => void;
  onStatus?: (text: string, kind: StatusKind) => void;
  /**
   * Told why the user may not change the text: the key of the panel's own
   * words while the session's role cannot edit, null again when it can or
   * the session stops.
   */
  onReadOnlyChange?: (reason: string | null) => void;
  /** Whether to offer a room for other tabs or windows of this device; a program of one window has none. */
  offerSameDevice?: boolean;
  accessController?: AccessController;
  actorIdFactory?: () => string;
  /**
   * Replaces the open document by an empty untitled one, asking about unsaved
   * changes first; answers whether the untitled document is now open. Joining
   * an invite without a session waits for it, so the owner's text never
   * lands over the user's own document.
   */
  replaceWithUntitled?: () => Promise<boolean>;
  /** Hosts an unencrypted ws:// address may name; the three loopback names by default. */
  loopbackHosts?: readonly string[];
  BroadcastChannelImpl?: new (name: string) => BroadcastChannel;
  WebSocketImpl?: SocketConstructor;
  RTCPeerConnectionImpl?: new (configuration?: RTCConfiguration) => RTCPeerConnection;
}

export interface StartOptions {
  actorId?: string;
  documentId?: string;
  role?: string;
  state?: unknown;
  name?: string;
}

export interface CollaborationPanel {
  open(): void;
  close(): void;
  destroy(): void;
  start(options?: StartOptions): Promise<MarkdownCollaborationSession | null>;
  stop(): void;
  stopConnection(messageKey?: string): void;
  flush(): Promise<void>;
  pushLocalMarkdown(text?: string): void;
  getSession(): MarkdownCollaborationSession | null;
}

/** What the panel says when a limit refused a change. */
const LIMIT_MESSAGES: Record<CollaborationLimit, string> = {
  items: 'collaboration.itemLimitReached',
  'frame-metadata': 'collaboration.frameMetadataLimit',
};

/** What the panel says while the session catches up on what it missed, by stage (and, while waiting, by why). */
const CATCH_UP_STATUSES = {
  reconnect: { key: 'collaboration.reconnectedCatchingUp', kind: 'neutral' },
  'out-of-order': { key: 'collaboration.catchingUpOutOfOrder', kind: 'neutral' },
  'caught-up': { key: 'collaboration.caughtUp', kind: 'ok' },
  missing: { key: 'collaboration.someChangesMayBeMissing', kind: 'error' },
} as const;

/** Others are told to ask the owner for what they miss; the owner asks those who can edit. */
const OWNER_MISSING_KEY = 'collaboration.someChangesMayBeMissingFromOthers';

const PEER_STATE_KEYS: Record<string, string> = {
  new: 'collaboration.peerNew',
  checking: 'collaboration.peerChecking',
  connecting: 'collaboration.peerConnecting',
  connected: 'collaboration.peerConnected',
  completed: 'collaboration.peerCompleted',
  disconnected: 'collaboration.peerDisconnected',
  failed: 'collaboration.peerFailed',
  closed: 'collaboration.peerClosed',
};

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex="0"]';
/** Fields whose values a reopened panel shows again; never the token. */
const REMEMBERED_FIELDS = ['name', 'joinPackage', 'theirName', 'theirAccess', 'paste', 'room', 'server', 'displayName', 'comment', 'replacement', 'reason'] as const;

interface Label {
  key: string;
  values?: () => MessageValues;
}

const roleText = (role: unknown) => lookupMessage(roleLabelKey(role));

/** Builds the panel after loading its texts; the shell creates it once. */
export async function createCollaborationPanel(options: CollaborationPanelOptions): Promise<CollaborationPanel> {
  if (typeof options?.getMarkdown !== 'function') throw new Error('getMarkdown is required');
  if (typeof options.onRemoteMarkdown !== 'function') throw new Error('onRemoteMarkdown is required');
  await registerCollaborationCatalog();

  const getDocumentId = options.getDocumentId ?? (() => 'document');
  const getIdentity = options.getDocumentIdentity ?? getDocumentId;
  const actorIdFactory = options.actorIdFactory ?? (() => `peer-${randomId()}`);
  const loopbackHosts = options.loopbackHosts ?? LOOPBACK_WEBSOCKET_HOSTS;
  const view = buildCollaborationView();
  const { fields, buttons } = view;
  const commentRows = createItemRows(view.comments);
  const suggestionRows = createItemRows(view.suggestions);
  const overlayEntry: OverlayEntry = { kind: 'panel', id: 'collaboration', reopens: true, isShown: () => view.overlay.isConnected };

  let session: MarkdownCollaborationSession | null = null;
  let identity: unknown = null;
  const roles = new Map<string, string>();
  let displayName = '';
  let invite: DecodedPackage | null = null;
  let webrtc: ManualWebRTCTransport | null = null;
  let transport: CollaborationTransport | null = null;
  let stopStatus: (() => void) | null = null;
  let peer: { actorId: string; role: string; name: string } | null = null;
  let label: Label | null = null;
  let lastStatus: { key: string; values?: MessageValues; kind: StatusKind } | null = null;
  let connectionGeneration = 0;
  let startCounter = 0;
  let destroyed = false;
  let stopSession: (() => void) | null = null;
  let stopEditor: (() => void) | null = null;
  let hideOverlay: (() => void) | null = null;
  let remembered: Partial<Record<(typeof REMEMBERED_FIELDS)[number], string>> = {};
  /** The text the editor holds as far as the session knows: its last report, or the last text it took from the session. */
  let editorText = '';
  let readOnlyReason: string | null = null;
  /** The peer whose frame the session is taking, so that a refusal can name it. */
  let receivingFrom: string | null = null;
  let delivering = false;
  let nextDelivery: { markdown: string; info: RemoteMarkdownInfo; target: MarkdownCollaborationSession | null } | null = null;

  // ── status and labels ────────────────────────────────────────────────
  function showStatus(key: string, values: MessageValues | undefined, kind: StatusKind): void {
    lastStatus = { key, values, kind };
    renderStatus();
    options.onStatus?.(lookupMessage(key, values), kind);
  }

  function renderStatus(): void {
    view.status.dataset.kind = lastStatus?.kind ?? 'neutral';
    view.status.textContent = lastStatus ? lookupMessage(lastStatus.key, lastStatus.values) : lookupMessage('collaboration.notStarted');
  }

  function showError(error: unknown): void {
    if (error instanceof PanelError) showStatus(error.key, error.values, 'error');
    else if (error instanceof CollaborationLimitError) showStatus(LIMIT_MESSAGES[error.limit], { max: error.max }, 'error');
    else {
      const status = errorStatus(error);
      showStatus(status.key, status.values, 'error');
    }
  }

  function setLabel(key: string | null, values?: () => MessageValues): void {
    label = key ? { key, values } : null;
    renderLabel();
  }

  function renderLabel(): void {
    const current = label ?? { key: session ? 'collaboration.readyToConnect' : 'collaboration.noSession' };
    view.connection.textContent = lookupMessage(current.key, current.values?.());
  }

  // ── rendering ────────────────────────────────────────────────────────
  const may = (permission: Parameters<MarkdownCollaborationSession['hasPermission']>[0]) => !!session && session.hasPermission(permission);

  function renderControls(): void {
    const active = !!session;
    buttons.start.disabled = active;
    buttons.stop.disabled = !active;
    buttons.addComment.disabled = !may('comment');
    buttons.addSuggestion.disabled = !may('suggest');
    buttons.shareDocument.disabled = !may('edit');
    buttons.sharePresence.disabled = !may('presence');
    buttons.createInvite.disabled = !active || session!.getRole() !== 'owner';
    view.connectionControls.hidden = !active;
    view.side.hidden = !active;
    view.liveDot.classList.toggle('is-live', active);
    view.queue.textContent = active ? lookupMessage('collaboration.queued', { count: session!.pendingMessages().length }) : '';
    renderAccess();
  }

  /** While the role cannot edit, the editor takes no typing and the panel says why. */
  function renderAccess(): void {
    const reason = !session || may('edit') ? null : may('comment') ? 'collaboration.youCanCommentButNotEdit' : 'collaboration.youCanViewButNotEdit';
    view.access.hidden = reason === null;
    view.access.textContent = reason === null ? '' : lookupMessage(reason);
    if (reason === readOnlyReason) return;
    readOnlyReason = reason;
    options.onReadOnlyChange?.(reason);
  }

  function metadataLine(item: ListedItem): string {
    const author = typeof item.author === 'string' ? item.author : lookupMessage('collaboration.unknown');
    const range = lookupMessage('collaboration.metadataRange', { author, start: item.range.start, end: item.range.end });
    const statusKey = item.resolved === true ? 'collaboration.statusResolved' : ({ open: 'collaboration.statusOpen', accepted: 'collaboration.statusAccepted', rejected: 'collaboration.statusRejected' } as Record<string, string>)[String(item.status)];
    return statusKey ? lookupMessage('collaboration.metadataStatus', { range, status: lookupMessage(statusKey) }) : range;
  }

  /** An item's button: what it does runs as a user action. */
  const itemAction = (key: string, focusId: string, act: () => unknown): ItemAction => ({ key, focusId, act: () => run(act) });

  function renderLists(): void {
    const focused = (document.activeElement as HTMLElement | null)?.dataset?.focusId;
    if (!session) {
      commentRows.clear();
      suggestionRows.clear();
      return;
    }
    const local = session.actorId;
    const moderate = may('moderate');
    const comment = may('comment');
    commentRows.draw(
      session.listComments().map((item) => {
        const actions: ItemAction[] = [];
        if (comment && (item.author === local || moderate)) {
          if (item.resolved !== true) actions.push(itemAction('collaboration.resolve', `resolve:${item.id}`, () => session?.updateComment(item.id, { resolved: true })));
          actions.push(itemAction('collaboration.remove', `remove:${item.id}`, () => session?.removeComment(item.id)));
        }
        return { id: item.id, text: String(item.body ?? ''), meta: metadataLine(item), actions };
      }),
      'collaboration.noComments',
    );
    const edit = may('edit');
    suggestionRows.draw(
      session.listSuggestions().map((item) => {
        const note = typeof item.note === 'string' && item.note ? item.note : lookupMessage('collaboration.suggestedEdit');
        const actions =
          item.status === 'open' && edit
            ? [
                itemAction('collaboration.accept', `accept:${item.id}`, () => session?.applySuggestion(item.id)),
                itemAction('collaboration.reject', `reject:${item.id}`, () => session?.updateSuggestion(item.id, { status: 'rejected' })),
              ]
            : [];
        return { id: item.id, text: `${note}\n→ ${String(item.replacement ?? '')}`, meta: metadataLine(item), actions };
      }),
      'collaboration.noSuggestions',
    );
    const conflicts = session.getConflictHistory().length;
    view.conflicts.hidden = conflicts === 0;
    view.conflicts.replaceChildren();
    if (conflicts > 0) {
      view.conflicts.append(say('strong', 'collaboration.conflictsKept', { count: conflicts }), say('p', 'collaboration.brindlemarKeptEveryChangeInAStableOrder'));
    }
    if (focused) view.dialog.querySelector<HTMLElement>(`[data-focus-id="${CSS.escape(focused)}"]`)?.focus();
  }

  function renderPresence(): void {
    view.presence.replaceChildren();
    if (!session) return;
    const entries = session.getPresence();
    if (entries.length === 0) {
      view.presence.append(say('li', 'collaboration.noPresenceSharedYet', undefined, { class: 'collab-empty' }));
      return;
    }
    for (const entry of entries) {
      const row = document.createElement('li');
      const own = entry.actor === session.actorId;
      const name = typeof entry.name === 'string' && entry.name ? entry.name : entry.actor;
      const role = own ? session.getRole() : roles.get(entry.actor);
      const status = entry.status === undefined || entry.status === 'present' ? lookupMessage('collaboration.present') : String(entry.status);
      row.textContent = [name, roleText(role), own ? lookupMessage('collaboration.thisDevice') : null, status].filter(Boolean).join(' · ');
      view.presence.append(row);
    }
  }

  function renderAll(): void {
    renderControls();
    renderLists();
    renderPresence();
    renderLabel();
    renderStatus();
  }

  /** Runs a user action; a failure becomes the status line. */
  function run(action: () => unknown): void {
    void (async () => {
      try {
        await action();
      } catch (error) {
        showError(error);
      } finally {
        renderControls();
      }
    })();
  }

  // ── the session ──────────────────────────────────────────────────────
  function sameDocument(): boolean {
    return getIdentity() === identity;
  }

  function onSessionEvent(event: SessionEvent): void {
    if (event.type === 'change') {
      // The lists are drawn only while they show; opening the panel draws them again.
      if (isOpen()) {
        renderControls();
        renderLists();
      }
      // Every change of the text the editor does not hold yet goes to it, the
      // session's own (an accepted suggestion) as well as a peer's.
      const { record } = event;
      if (record.markdownBefore === record.markdownAfter || event.markdown === editorText) return;
      if (!sameDocument()) {
        showStatus('collaboration.sharedChangesBelongToThePreviousDocumentStop', undefined, 'error');
        return;
      }
      const current = session!;
      deliver(event.markdown, { actor: record.actor, history: current.getHistory(), conflicts: current.getConflictHistory() });
    } else if (event.type === 'base') void adoptSharedState(event.state, event.actor).catch(showError);
    else if (event.type === 'presence') renderPresence();
    else if (event.type === 'other-document') showStatus('collaboration.peerOnOtherDocument', { name: peerName(event.actor) }, 'error');
    else if (event.type === 'same-actor') showStatus('collaboration.nameTakenBySomeoneElse', { name: session?.actorId ?? '' }, 'error');
    else if (event.type === 'catch-up') showCatchUp(event.stage, event.reason, event.heldFrom);
    else if (event.type === 'peer-missing') showStatus('collaboration.peerWasMissingChanges', { name: peerName(event.actor), count: event.sent }, 'neutral');
    else {
      // A frame held until a later one let it through is its own sender's, not the later one's.
      const from = event.actor ?? receivingFrom;
      if (from && errorStatus(event.error).key === 'collaboration.peerSentUnreadableData') showStatus('collaboration.peerSentUnreadableDataFrom', { name: peerName(from) }, 'error');
      else showError(event.error);
    }
  }

  /** What the panel says while the session catches up: still missing, it names the peers whose changes wait for others. */
  function showCatchUp(stage: CatchUpStage, reason: CatchUpReason, heldFrom: readonly string[]): void {
    if (stage === 'missing' && heldFrom.length > 0) {
      showStatus('collaboration.stillMissingChangesBefore', { names: heldFrom.map(peerName).join(', ') }, 'error');
      return;
    }
    const status = CATCH_UP_STATUSES[stage === 'waiting' ? reason : stage];
    // The owner cannot be told to ask the owner.
    const owner = session?.getRole() === 'owner';
    showStatus(status === CATCH_UP_STATUSES.missing && owner ? OWNER_MISSING_KEY : status.key, undefined, status.kind);
  }

  /** What the panel calls a peer: the name of the direct peer, else the name it shares in presence, else its actor id. */
  function peerName(actor: string): string {
    if (peer?.actorId === actor) return peer.name;
    const shared = session?.getPresence().find((entry) => entry.actor === actor)?.name;
    return typeof shared === 'string' && shared ? cutText(shared, 100) : actor;
  }

  /**
   * Hands the session's text to the editor. Until the editor has taken it,
   * the editor (or the reader, which shows the shell's text) still answers
   * the text before: that is no change of the user's, so `editorText` moves
   * only once the editor holds the new text.
   */
  function deliver(markdown: string, info: RemoteMarkdownInfo): void {
    // While the editor takes one text, later ones wait and only the newest goes in next:
    // a burst of frames (a large paste arrives as many) costs the editor two replacements.
    nextDelivery = { markdown, info, target: session };
    if (!delivering) void drainDeliveries();
  }

  async function drainDeliveries(): Promise<void> {
    delivering = true;
    try {
      while (nextDelivery) {
        const { markdown, info, target } = nextDelivery;
        nextDelivery = null;
        await Promise.resolve();
        try {
          await options.onRemoteMarkdown(markdown, info);
          if (session === target) editorText = markdown;
        } catch (error) {
          showError(error);
        }
      }
    } finally {
      delivering = false;
    }
  }

  const accessController: AccessController = (operation, context) => {
    const byRole = createRoleAccessController({ participants: roles })(operation, context);
    return byRole && (options.accessController ? options.accessController(operation, context) === true : true);
  };

  async function start(startOptions: StartOptions = {}): Promise<MarkdownCollaborationSession | null> {
    if (destroyed) return null;
    if (session) {
      if (!sameDocument()) throw new PanelError('collaboration.stopThisCollaborationSessionBeforeOpeningAnotherDocument');
      // The document first: an invite for another document is what people paste by mistake.
      if (startOptions.documentId !== undefined && startOptions.documentId !== session.documentId) throw new PanelError('collaboration.thisInviteIsForADifferentDocumentStop');
      if (startOptions.actorId !== undefined && startOptions.actorId !== session.actorId) throw new PanelError('collaboration.thisInviteBelongsToADifferentLocalCollaboration');
      if (startOptions.state !== undefined) session.mergeState(startOptions.state);
      return session;
    }
    const counter = ++startCounter;
    const startIdentity = getIdentity();
    const { createMarkdownCollaborationSession } = await import('../model/session');
    if (destroyed || counter !== startCounter) return null;
    if (getIdentity() !== startIdentity) throw new PanelError('collaboration.theDocumentChangedWhileCollaborationWasStarting');
    // The name the field offers is a label, not an identity: left as it is, the id is a new one.
    const typedName = fields.name.value.trim() === roleText('owner') ? '' : fields.name.value;
    const actorId = safeActorId(startOptions.actorId ?? typedName) ?? safeActorId(actorIdFactory()) ?? `peer-${Date.now().toString(36)}`;
    const documentId = cutText(startOptions.documentId ?? getDocumentId(), 200) || 'document';
    const role = startOptions.role ?? 'owner';
    roles.set(actorId, role);
    let created: MarkdownCollaborationSession;
    const initialMarkdown = options.getMarkdown();
    try {
      created = createMarkdownCollaborationSession({
        actorId,
        documentId,
        role,
        accessController,
        initialMarkdown,
        ...(startOptions.state !== undefined ? { state: startOptions.state } : {}),
      });
    } catch (error) {
      roles.clear();
      throw error;
    }
    session = created;
    identity = startIdentity;
    editorText = initialMarkdown;
    displayName = cutText(startOptions.name ?? fields.name.value, 100) || roleText(role);
    fields.displayName.value ||= displayName;
    stopSession = created.subscribe(onSessionEvent);
    stopEditor = options.subscribeMarkdown?.((markdown) => pushLocalMarkdown(markdown)) ?? null;
    setLabel('collaboration.readyToConnect');
    showStatus('collaboration.startedLocallyNothingHasBeenSent', undefined, 'ok');
    renderAll();
    return created;
  }

  /**
   * A peer shared the document from another initial text: a session that made
   * no change of its own starts anew from it on the same connection, and the
   * editor takes its text; one with changes of its own keeps them.
   */
  async function adoptSharedState(state: CollaborationState, actor: string): Promise<void> {
    const previous = session;
    if (!previous || !transport) return;
    const name = peerName(actor);
    if (previous.hasLocalOperations()) {
      showStatus('collaboration.sharedDocumentKeptYours', { name }, 'error');
      return;
    }
    const { createMarkdownCollaborationSession } = await import('../model/session');
    if (session !== previous || !transport) return;
    // A peer whose copy lies at another path shares it under its own id; from now on both use that one.
    const next = createMarkdownCollaborationSession({ actorId: previous.actorId, documentId: state.documentId, role: previous.getRole(), accessController, state });
    stopSession?.();
    previous.detachTransport();
    previous.close();
    session = next;
    stopSession = next.subscribe(onSessionEvent);
    attach(next, transport);
    deliver(next.markdown, { actor, history: next.getHistory(), conflicts: next.getConflictHistory() });
    showStatus('collaboration.sharedDocumentReceived', { name }, 'ok');
    renderAll();
  }

  async function requireSession(): Promise<MarkdownCollaborationSession> {
    const current = session ?? (await start());
    if (!current) throw new PanelError('collaboration.startCollaborationFirst');
    return current;
  }

  function pushLocalMarkdown(text: string = options.getMarkdown()): void {
    if (!session) return;
    if (!sameDocument()) {
      showStatus('collaboration.stopCollaborationBeforeSharingADifferentDocument', undefined, 'error');
      return;
    }
    // Only what the user changed since the last report is theirs to share; a
    // text that is merely behind the session would undo what peers did.
    const base = editorText;
    if (text === base) return;
    const current = session;
    const shared = current.markdown;
    const change = base === shared ? codePointChange(base, text) : rebaseChange(codePointChange(base, text), codePointChange(base, shared));
    // The editor holds `text` already: the change event of this edit hands it
    // only the peers' changes it has not seen yet.
    editorText = text;
    try {
      current.applyLocalEdit(change.start, change.deleteCount, change.text);
    } catch (error) {
      editorText = base;
      showError(error);
    }
  }

  // ── connections ──────────────────────────────────────────────────────
  /** Ends the current connection; answers the new connection's generation. */
  function replaceConnection(): number {
    connectionGeneration += 1;
    stopStatus?.();
    stopStatus = null;
    session?.detachTransport({ close: true });
    if (!session && transport) void Promise.resolve(transport.close?.()).catch(() => undefined);
    transport = null;
    webrtc?.close();
    webrtc = null;
    return connectionGeneration;
  }

  /**
   * Attaches `next` to the session. Before the session takes a received
   * frame, the editor's latest text goes in first, so a merge never drops
   * keys the editor had not reported yet.
   */
  function attach(current: MarkdownCollaborationSession, next: CollaborationTransport): void {
    transport = next;
    current.attachTransport({
      send: (frame) => next.send(frame),
      ...carried(next),
      subscribe: (listener) =>
        next.subscribe((message, context) => {
          if (session === current && sameDocument()) pushLocalMarkdown(options.getMarkdown());
          receivingFrom = senderOf(message, context);
          try {
            listener(message, context);
          } finally {
            receivingFrom = null;
          }
        }),
      close: () => next.close?.(),
    });
  }

  /** Who sent a received frame: the identity the transport vouches for, else the frame's own word. */
  function senderOf(message: unknown, context: unknown): string | null {
    const vouched = (context as { authenticatedActor?: unknown } | undefined)?.authenticatedActor;
    const claimed = (message as { sender?: unknown } | null)?.sender;
    const sender = typeof vouched === 'string' ? vouched : claimed;
    return typeof sender === 'string' && isActorId(sender) ? sender : null;
  }

  /** Sends the queue; all sent, the status says `sentKey` when given, else how many went (or that none waited). */
  async function flushQueue(sentKey?: string): Promise<void> {
    const current = session;
    if (!current) throw new PanelError('collaboration.startCollaborationFirst');
    const before = transport;
    const result = await current.flush();
    renderControls();
    if (session !== current || transport !== before) return;
    if (result.pending > 0) showStatus('collaboration.flushPending', { sent: result.sent, pending: result.pending }, 'neutral');
    else if (sentKey) showStatus(sentKey, undefined, 'ok');
    else if (result.sent > 0) showStatus('collaboration.flushSent', { sent: result.sent }, 'ok');
    else showStatus('collaboration.nothingToSend', undefined, 'ok');
  }

  async function joinRoom(): Promise<void> {
    const room = cutText(fields.room.value, 120);
    if (!room) throw new PanelError('collaboration.enterARoomNameSharedByTabsOn');
    const generation = replaceConnection();
    const current = await requireSession();
    if (generation !== connectionGeneration) return;
    const channel = createBroadcastChannelTransport(`brindlemar:${room}`, { BroadcastChannelImpl: options.BroadcastChannelImpl });
    const signed = await createSignedRoomTransport(channel, { actorId: current.actorId }).catch((error: unknown) => {
      channel.close?.();
      throw error;
    });
    if (generation !== connectionGeneration) {
      void Promise.resolve(signed.close?.()).catch(() => undefined);
      return;
    }
    attach(current, signed);
    setLabel('collaboration.sameDeviceRoom', () => ({ room }));
    await current.flush();
    showStatus('collaboration.connectedToThisDeviceRoom', undefined, 'ok');
  }

  async function connectServer(): Promise<void> {
    const address = checkServerAddress(fields.server.value, loopbackHosts);
    const token = fields.token.value.trim();
    if (!isAccessToken(token)) throw new PanelError('collaboration.enterTheAccessTokenIssuedByYourCompatible');
    const generation = replaceConnection();
    const current = await requireSession();
    if (generation !== connectionGeneration) return;
    const server = createAuthenticatedWebSocketTransport(address, { actorId: current.actorId, token, WebSocketImpl: options.WebSocketImpl });
    fields.token.value = '';
    // The session may be started anew from a shared document on this same connection.
    stopStatus = server.subscribeStatus((status) => {
      if (generation === connectionGeneration && session) onServerStatus(session, status);
    });
    attach(current, server);
    setLabel('collaboration.customServerAuthenticating');
    showStatus('collaboration.connectingServer', { endpoint: address }, 'neutral');
  }

  function onServerStatus(current: MarkdownCollaborationSession, status: ServerStatus): void {
    switch (status.state) {
      case 'ready': {
        const role = status.role!;
        current.setLocalRole(role);
        roles.set(current.actorId, role);
        setLabel('collaboration.customServerRole', () => ({ role: roleText(role) }));
        renderAll();
        void current.flush().then(renderControls);
        showStatus('collaboration.serverAuthenticated', { role: roleText(role) }, 'ok');
        // The server kept nothing of what was sent while this peer was away: the peers send it again.
        if (status.reconnected) current.catchUp();
        break;
      }
      case 'reconnecting':
        setLabel('collaboration.customServerReconnecting');
        if (typeof status.delay === 'number') showStatus('collaboration.retrying', { seconds: Math.ceil(status.delay / 1000) }, 'neutral');
        break;
      case 'protocol-error':
        if (status.error) showError(status.error);
        else showStatus('collaboration.theServerDidNotMeetBrindlemarSAuthenticated', undefined, 'error');
        break;
      case 'stopped':
        setLabel('collaboration.customServerOffline');
        showStatus(status.reason === 'token-refused' ? 'collaboration.serverRefusedToken' : 'collaboration.reconnectLimitReachedYourLocalQueueIsIntact', undefined, 'error');
        break;
      case 'offline':
      case 'error':
        setLabel('collaboration.customServerOffline');
        renderControls();
        break;
      default:
        break;
    }
  }

  function watchPeer(connection: ManualWebRTCTransport, generation: number): void {
    const onChange = () => {
      if (generation !== connectionGeneration) return;
      const state: string = connection.peer.connectionState || connection.peer.iceConnectionState || 'connecting';
      setLabel('collaboration.directPeerState', () => ({ state: lookupMessage(PEER_STATE_KEYS[state] ?? 'collaboration.peerConnecting') }));
      if (state === 'connected' || state === 'completed') {
        const current = session;
        void current?.flush().then(renderControls);
        showStatus('collaboration.directPeerConnected', undefined, 'ok');
      } else if (state === 'failed') showStatus('collaboration.directPeerIsOfflineChangesRemainQueued', undefined, 'error');
      else if (state === 'disconnected') showStatus('collaboration.directPeerIsOfflineChangesRemainQueued', undefined, 'neutral');
    };
    connection.peer.addEventListener('connectionstatechange', onChange);
    connection.peer.addEventListener('iceconnectionstatechange', onChange);
  }

  function newWebRTC(initiator: boolean): ManualWebRTCTransport {
    return new ManualWebRTCTransport({ initiator, RTCPeerConnectionImpl: options.RTCPeerConnectionImpl });
  }

  async function createInvite(): Promise<void> {
    const generation = replaceConnection();
    try {
      const current = await requireSession();
      if (current.getRole() !== 'owner') throw new PanelError('collaboration.onlyTheDocumentOwnerCanCreateAnInvite');
      const guestRole = isCollaborationRole(fields.theirAccess.value) ? fields.theirAccess.value : 'editor';
      const guestName = cutText(fields.theirName.value, 100) || lookupMessage('collaboration.guest');
      const guestActorId = peer?.actorId ?? safeActorId(`guest-${randomId()}`)!;
      const connection = newWebRTC(true);
      webrtc = connection;
      const offer = await connection.createOffer();
      if (generation !== connectionGeneration) return;
      const text = createDirectInvite({
        invitationId: randomId(),
        documentId: current.documentId,
        state: current.exportState(),
        ownerActorId: current.actorId,
        ownerName: displayName,
        guestActorId,
        guestName,
        guestRole,
        offer,
      });
      invite = decodeCollaborationPackage(text);
      roles.set(guestActorId, guestRole);
      attach(current, createIdentityBoundTransport(connection, { remoteActor: guestActorId, remoteRole: guestRole }));
      watchPeer(connection, generation);
      setLabel('collaboration.waitingGuest', () => ({ name: guestName, role: roleText(guestRole) }));
      fields.output.value = text;
      showStatus('collaboration.inviteReadySendThisPackageToThePerson', undefined, 'ok');
    } catch (error) {
      if (generation === connectionGeneration) stopConnection('collaboration.connectionStopped');
      throw error;
    }
  }

  async function joinInvite(): Promise<void> {
    const text = fields.joinPackage.value.trim() || fields.paste.value.trim();
    const decoded = decodeCollaborationPackage(text);
    if (decoded.kind !== 'invite' || !decoded.state) throw new PanelError('collaboration.pasteTheOwnerSInvitePackage');
    let current: MarkdownCollaborationSession | null;
    if (session) {
      current = await start({ actorId: decoded.guest.actorId, documentId: decoded.documentId, state: decoded.state });
      if (!current) return;
      current.setLocalRole(decoded.guest.role);
      roles.set(current.actorId, decoded.guest.role);
    } else {
      // The owner's text must not land over the user's own document: an
      // empty untitled one replaces it first, after the unsaved-changes question.
      if (options.replaceWithUntitled && !(await options.replaceWithUntitled())) return;
      if (session || destroyed) return;
      current = await start({ actorId: decoded.guest.actorId, role: decoded.guest.role, documentId: decoded.documentId, state: decoded.state, name: decoded.guest.name });
      if (!current) return;
      await options.onRemoteMarkdown(current.markdown, { actor: decoded.owner.actorId, role: 'owner', initialInvite: true, history: [], conflicts: [] });
      if (!current.closed) editorText = current.markdown;
    }
    roles.set(decoded.owner.actorId, 'owner');
    roles.set(decoded.guest.actorId, decoded.guest.role);
    const generation = replaceConnection();
    try {
      const connection = newWebRTC(false);
      webrtc = connection;
      const answer = await connection.acceptOffer(decoded.signal);
      if (generation !== connectionGeneration) return;
      const text = createDirectAnswer(decoded, { answer });
      invite = decoded;
      peer = { actorId: decoded.owner.actorId, role: 'owner', name: decoded.owner.name };
      attach(current, createIdentityBoundTransport(connection, { remoteActor: decoded.owner.actorId, remoteRole: 'owner' }));
      watchPeer(connection, generation);
      fields.output.value = text;
      fields.joinPackage.value = '';
      fields.paste.value = '';
      const role = decoded.guest.role;
      setLabel('collaboration.joinedRole', () => ({ role: roleText(role) }));
      showStatus('collaboration.joinedAnswer', { role: roleText(role), name: decoded.owner.name }, 'ok');
      renderAll();
    } catch (error) {
      if (generation === connectionGeneration) stopConnection('collaboration.connectionStopped');
      throw error;
    }
  }

  async function finishInvite(): Promise<void> {
    if (!webrtc || !invite || invite.owner.actorId !== session?.actorId) throw new PanelError('collaboration.createAnInviteOnThisDeviceFirst');
    const text = fields.paste.value.trim();
    if (!text) throw new PanelError('collaboration.pasteTheOtherPersonSAnswerPackageFirst');
    const answer = validateDirectAnswer(text, invite);
    await webrtc.acceptAnswer(answer.signal);
    const guest = answer.guest;
    peer = { actorId: guest.actorId, role: guest.role, name: guest.name };
    roles.set(guest.actorId, guest.role);
    fields.paste.value = '';
    setLabel('collaboration.directGuest', () => ({ name: guest.name, role: roleText(guest.role) }));
    showStatus('collaboration.answerAcceptedTheEncryptedDirectChannelIsOpening', undefined, 'ok');
  }

  function stopConnection(messageKey = 'collaboration.connectionStoppedNewChangesWillStayInThe'): void {
    replaceConnection();
    setLabel('collaboration.connectionStopped');
    showStatus(messageKey, undefined, messageKey === 'collaboration.connectionStopped' ? 'neutral' : 'ok');
    renderControls();
  }

  function stop(): void {
    stopConnection('collaboration.connectionStopped');
    startCounter += 1;
    stopEditor?.();
    stopEditor = null;
    stopSession?.();
    stopSession = null;
    session?.close();
    session = null;
    identity = null;
    roles.clear();
    invite = null;
    peer = null;
    fields.output.value = '';
    fields.paste.value = '';
    fields.joinPackage.value = '';
    setLabel(null);
    showStatus('collaboration.collaborationStoppedInMemorySessionDataAndQueued', undefined, 'ok');
    renderAll();
  }

  function selection(current: MarkdownCollaborationSession): { start: number; end: number } {
    const range = options.getSelection?.() ?? { start: 0, end: 0 };
    const length = Array.from(current.markdown).length;
    const start = Math.min(length, Math.max(0, Math.floor(Number(range.start) || 0)));
    return { start, end: Math.min(length, Math.max(start, Math.floor(Number(range.end) || 0))) };
  }

  function withSession(): MarkdownCollaborationSession {
    if (!session) throw new PanelError('collaboration.startCollaborationFirst');
    return session;
  }

  // ── opening and closing ──────────────────────────────────────────────
  const isOpen = () => view.overlay.isConnected;

  function open(): void {
    if (destroyed) throw new Error('Collaboration panel was destroyed');
    if (isOpen()) return;
    if (!claimOverlay(overlayEntry)) return;
    for (const name of REMEMBERED_FIELDS) if (remembered[name] !== undefined) fields[name].value = remembered[name]!;
    fields.name.value = session ? displayName || session.actorId : roleText('owner');
    hideOverlay = showPanelOverlay(view.overlay, overlayEntry, onKey);
    renderAll();
    (session ? fields.paste : fields.name).focus();
  }

  function close(): void {
    if (!isOpen()) return;
    remembered = {};
    for (const name of REMEMBERED_FIELDS) remembered[name] = fields[name].value;
    fields.token.value = '';
    hideOverlay?.();
    hideOverlay = null;
  }

  // Keys are taken at the document while the panel is open, and stay idle
  // while an overlay above it (a question, the change review) is showing.
  const onKey = panelKeys(overlayEntry, {
    escape: close,
    stops: () => [...view.dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((node) => !node.closest('[hidden]')),
  });

  view.close.addEventListener('click', close);
  view.closeKeep.addEventListener('click', close);
  view.overlay.addEventListener('click', (event) => {
    if (event.target === view.overlay && !isCovered(overlayEntry)) close();
  });
  const on = (button: HTMLButtonElement, action: () => unknown) => button.addEventListener('click', () => run(action));
  on(buttons.start, () => start());
  on(buttons.stop, stop);
  on(buttons.joinInvite, joinInvite);
  on(buttons.joinPasted, joinInvite);
  on(buttons.createInvite, createInvite);
  on(buttons.finish, finishInvite);
  on(buttons.joinRoom, joinRoom);
  on(buttons.connect, connectServer);
  on(buttons.stopConnection, () => stopConnection());
  on(buttons.sendQueued, () => flushQueue());
  on(buttons.shareDocument, async () => {
    const current = withSession();
    pushLocalMarkdown(options.getMarkdown());
    current.shareState();
    await flushQueue('collaboration.documentShared');
  });
  on(buttons.sharePresence, () => {
    const current = withSession();
    current.setPresence({ name: cutText(fields.displayName.value, 100) || current.actorId, status: 'present' });
  });
  on(buttons.addComment, () => {
    const current = withSession();
    const body = fields.comment.value;
    if (!body.trim()) throw new PanelError('collaboration.commentRequired');
    current.addComment({ ...selection(current), body });
    fields.comment.value = '';
  });
  on(buttons.addSuggestion, () => {
    const current = withSession();
    current.addSuggestion({ ...selection(current), replacement: fields.replacement.value, note: fields.reason.value });
    fields.replacement.value = '';
    fields.reason.value = '';
  });
  const directAvailable = typeof (options.RTCPeerConnectionImpl ?? globalThis.RTCPeerConnection) === 'function';
  view.roomCard.hidden = options.offerSameDevice === false;
  view.joinCard.hidden = !directAvailable;
  view.directCard.hidden = !directAvailable;
  view.noDirect.hidden = directAvailable;
  // Statuses, labels and lists are composed texts: drawn again in the new language.
  const stopLanguage = onLanguageChange(() => {
    if (isOpen()) renderAll();
  });
  renderAll();

  return {
    open,
    close,
    destroy() {
      if (destroyed) return;
      stop();
      close();
      stopLanguage();
      destroyed = true;
    },
    start,
    stop,
    stopConnection,
    flush: () => flushQueue(),
    pushLocalMarkdown,
    getSession: () => session,
  };
}
